/*
 * Writes an IPv4 number as dotted decimal, top byte first: 0x0A000001 gives 10.0.0.1.
 */
#include "identidad/ipv4.hpp"

#include <fmt/format.h>

namespace tavro::identidad {

std::string ipv4_a_texto(std::uint32_t ip) {
  return fmt::format("{}.{}.{}.{}", ip >> 24, (ip >> 16) & 0xff, (ip >> 8) & 0xff, ip & 0xff);
}

}  // namespace tavro::identidad
