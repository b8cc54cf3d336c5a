#pragma once
// Varints de protobuf (base 128, el bit alto marca continuación).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "proto/cable.hpp"

namespace proto {

// Bytes que ocupa `v` como varint (1 a 10).
constexpr std::size_t largo_varint(std::uint64_t v) {
  std::size_t n = 1;
  while (v >= 0x80) { v >>= 7; ++n; }
  return n;
}

// Escribe el varint en `p` (con sitio para `largo_varint(v)` bytes) y
// devuelve el puntero tras el último byte escrito.
inline std::uint8_t* poner_varint(std::uint8_t* p, std::uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<std::uint8_t>(v | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<std::uint8_t>(v);
  return p;
}

// Añade el varint al final de `destino`.
void escribir_varint(Bytes& destino, std::uint64_t v);

// Lee un varint desde `pos`; avanza `pos`. Vacío si se acaba, si pasa de
// 10 bytes o si el décimo byte pasa de 1.
std::optional<std::uint64_t> leer_varint(std::span<const std::uint8_t> datos, std::size_t& pos);

// Lo mismo sobre punteros: lee de [p, fin) y deja `p` tras el varint.
std::optional<std::uint64_t> leer_varint(const std::uint8_t*& p, const std::uint8_t* fin);

}  // namespace proto
