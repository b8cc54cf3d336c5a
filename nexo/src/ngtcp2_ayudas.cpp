#include "ngtcp2_ayudas.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace nexo::detalle {

std::string texto_error_ngtcp2(int codigo) { return ngtcp2_strerror(codigo); }

void azar(std::uint8_t* destino, std::size_t largo) {
  if (RAND_bytes(destino, static_cast<int>(largo)) != 1) std::abort();
}

void a_sockaddr(const Direccion& d, ngtcp2_sockaddr_union& sa) {
  std::memset(&sa, 0, sizeof sa);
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
