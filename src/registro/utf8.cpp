#include "registro/utf8.hpp"

#include <cstdint>

namespace tavro::registro {

bool es_utf8_valido(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size()) {
    const auto b0 = static_cast<unsigned char>(t[i]);
    if (b0 < 0x80) { ++i; continue; }
    std::size_t largo;
    std::uint32_t c;
    if (b0 >= 0xC2 && b0 <= 0xDF) { largo = 2; c = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { largo = 3; c = b0 & 0x0F; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { largo = 4; c = b0 & 0x07; }
    else return false;
    if (i + largo > t.size()) return false;
    for (std::size_t k = 1; k < largo; ++k) {
      const auto b = static_cast<unsigned char>(t[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      c = (c << 6) | (b & 0x3F);
    }
    if ((largo == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (largo == 4 && (c < 0x10000 || c > 0x10FFFF)))
      return false;
    i += largo;
  }
  return true;
}

}  // namespace tavro::registro
