#pragma once
// Una IPv6 en su forma de texto corta (RFC 5952): hexadecimal en minúscula,
// sin ceros a la izquierda y la racha más larga de grupos a cero como "::".

#include <string>

#include "identidad/bytes.hpp"

namespace tavro::identidad {

std::string ipv6_a_texto(const Ipv6& ip);

}  // namespace tavro::identidad
