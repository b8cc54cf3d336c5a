/*
 * Gives the hex of a key's first five bytes, or fewer when shorter.
 */
#include "identidad/bytes.hpp"

#include <algorithm>

#include "tavro/hex.hpp"

namespace tavro::identidad {

std::string forma_corta(std::span<const std::uint8_t> llave) {
  return a_hex(llave.first(std::min<std::size_t>(5, llave.size())));
}

}  // namespace tavro::identidad
