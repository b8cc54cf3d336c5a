/*
 * Turns the IPv6 prefix of a network and the address of one device, both derived from its state,
 * into text for the user.
 */
#include "ordenes/textos_de_red.hpp"

#include "identidad/derivaciones.hpp"
#include "tavro/direccion_ip.hpp"

namespace tavro::ordenes {

std::string prefijo_de_red(const identidad::EstadoRed& estado) {
  return DireccionIp::v6(identidad::direccion_de_prefijo(estado.id_red())).texto();
}

std::string ipv6_de(const identidad::EstadoRed& estado, std::span<const std::uint8_t, 32> equipo) {
  return DireccionIp::v6(estado.ipv6_de_equipo(equipo)).texto();
}

}  // namespace tavro::ordenes
