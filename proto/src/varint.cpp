#include "proto/varint.hpp"

namespace proto {

void escribir_varint(std::string& destino, std::uint64_t v) {
  while (v >= 0x80) {
    destino.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  destino.push_back(static_cast<char>(v));
}

std::optional<std::uint64_t> leer_varint(std::span<const std::uint8_t> datos, std::size_t& pos) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < 10; ++i) {
    if (pos >= datos.size()) return std::nullopt;
    const std::uint8_t b = datos[pos++];
    // El décimo byte solo puede aportar el bit 63.
    if (i == 9 && b > 1) return std::nullopt;
    v |= static_cast<std::uint64_t>(b & 0x7f) << (7 * i);
    if ((b & 0x80) == 0) return v;
  }
  return std::nullopt;
}

}  // namespace proto
