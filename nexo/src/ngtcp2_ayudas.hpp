#pragma once
// Ayudas pequeñas sobre ngtcp2: la hora que usa, sus textos de error, sus
// direcciones y sus ids de conexión.

#include <ngtcp2/ngtcp2.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/reloj.hpp"
#include "nexo/socket.hpp"

namespace nexo::detalle {

// La hora del reloj del runtime en nanosegundos: la que se da a ngtcp2.
std::uint64_t ahora_ns(const kit::Reloj& reloj);
std::string texto_error_ngtcp2(int codigo);

// Bytes al azar del generador de OpenSSL; sin él no hay conexión segura posible.
void azar(std::uint8_t* destino, std::size_t largo);

void a_sockaddr(const Direccion& d, ngtcp2_sockaddr_union& sa);
ngtcp2_cid cid_al_azar(std::size_t largo);
// La clave con que el núcleo reparte los paquetes: los bytes del id.
std::string clave_cid(const ngtcp2_cid& c);

}  // namespace nexo::detalle
