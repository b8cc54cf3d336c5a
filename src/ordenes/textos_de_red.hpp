#pragma once
// Textos de direcciones y de redes que comparten varias órdenes.

#include <string>
#include <string_view>

#include "identidad/estado.hpp"

namespace tavro::ordenes {

// El /48 de la red: fd, los 5 primeros bytes del id y el resto a cero.
std::string prefijo_de_red(const identidad::EstadoRed& estado);
// La IPv6 de un equipo de la red.
std::string ipv6_de(const identidad::EstadoRed& estado, std::span<const std::uint8_t, 32> equipo);

// El mensaje de un dominio que no es privado.
inline constexpr std::string_view DOMINIO_INVALIDO =
    "dominio inválido: debe ser «internal» o «home.arpa», o terminar en uno de ellos (p. ej. «casa.internal»). Son "
    "los únicos reservados para redes privadas: nunca existirán en internet. Cualquier otro taparía nombres reales "
    "en tus equipos («.casa», por ejemplo, es un dominio público) o uno que alguien puede registrar mañana";

}  // namespace tavro::ordenes
