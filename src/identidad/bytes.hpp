#pragma once
// Tipos de bytes de ancho fijo que comparten las llaves, los ids y los hashes.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tavro::identidad {

using Bytes32 = std::array<std::uint8_t, 32>;
using Ipv6 = std::array<std::uint8_t, 16>;

// Los campos de bytes de los mensajes llegan como texto; se leen sin copiar.
inline std::span<const std::uint8_t> como_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Copia 32 bytes; quien llama ya comprobó el largo.
inline Bytes32 a_bytes32(std::span<const std::uint8_t> b) {
  Bytes32 r{};
  for (std::size_t i = 0; i < r.size() && i < b.size(); ++i) r[i] = b[i];
  return r;
}
inline Bytes32 a_bytes32(std::string_view s) { return a_bytes32(como_bytes(s)); }

inline std::string a_texto(std::span<const std::uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace tavro::identidad
