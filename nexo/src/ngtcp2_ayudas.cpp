/*
 * Small conversions between the project's types and ngtcp2's structures, and the random bytes that
 * fill new connection ids.
 */
#include "ngtcp2_ayudas.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "tavro/aleatorio.hpp"

namespace nexo::detalle {

std::string texto_error_ngtcp2(int codigo) { return ngtcp2_strerror(codigo); }

void azar(std::uint8_t* destino, std::size_t largo) {
  tavro::bytes_al_azar(std::span(destino, largo));
}

void a_sockaddr(const Direccion& d, ngtcp2_sockaddr_union& sa) {
  std::memset(&sa, 0, sizeof sa);
  // Copies no more than the smaller size, so a longer address cannot overrun the union.
  std::memcpy(&sa, d.data(), std::min<std::size_t>(d.size(), sizeof sa));
}

ngtcp2_cid cid_al_azar(std::size_t largo) {
  ngtcp2_cid c{};
  c.datalen = largo;
  azar(c.data, largo);
  return c;
}

std::string clave_cid(const ngtcp2_cid& c) { return std::string(reinterpret_cast<const char*>(c.data), c.datalen); }

}  // namespace nexo::detalle
