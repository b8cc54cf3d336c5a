/*
 * Small text helpers: trimming and ASCII lowercasing are passed on to `tavro::unicode`, and bytes
 * are written as lowercase hex.
 */
#include "proto/texto.hpp"


#include "tavro/unicode.hpp"

namespace proto {

namespace {

constexpr char HEX[] = "0123456789abcdef";

}  // namespace

std::string_view recortar(std::string_view texto) { return tavro::unicode::recortar(texto); }

std::string minusculas_ascii(std::string_view texto) { return tavro::unicode::minusculas_ascii(texto); }

std::string a_hex(std::span<const std::uint8_t> bytes) {
  std::string r;
  r.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    // High half first, two digits per byte: 0x0a gives "0a".
    r += HEX[b >> 4];
    r += HEX[b & 0x0f];
  }
  return r;
}

std::string a_hex(std::string_view bytes) {
  // Viewed as unsigned, since a negative `char` would index outside the digit table.
  return a_hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size()));
}

}  // namespace proto
