#pragma once
// Varints de protobuf (base 128, el bit alto marca continuación).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace proto {

// Bytes que ocupa `v` como varint (1 a 10).
constexpr std::size_t largo_varint(std::uint64_t v) {
  std::size_t n = 1;
  while (v >= 0x80) { v >>= 7; ++n; }
  return n;
}

void escribir_varint(std::string& destino, std::uint64_t v);

// Lee un varint desde `pos`; avanza `pos`. Vacío si se acaba o pasa de 10 bytes.
std::optional<std::uint64_t> leer_varint(std::span<const std::uint8_t> datos, std::size_t& pos);

}  // namespace proto
