/*
 * Varints carry seven bits per byte, lowest group first, with the high bit set while more follow:
 * 300 is AC 02, that is 44 + (2 << 7).
 */
#include "proto/varint.hpp"

namespace proto {

void escribir_varint(Bytes& destino, std::uint64_t v) {
  const std::size_t antes = destino.size();
  destino.resize(antes + largo_varint(v));
  poner_varint(destino.data() + antes, v);
}

// `p` moves only on success; a cut or overlong number leaves it where it was.
std::optional<std::uint64_t> leer_varint(const std::uint8_t*& p, const std::uint8_t* fin) {
  std::uint64_t v = 0;
  const std::uint8_t* q = p;
  for (unsigned i = 0; i < 10; ++i) {
    if (q >= fin) return std::nullopt;
    const std::uint8_t b = *q++;
    // El décimo byte solo puede aportar el bit 63.
    if (i == 9 && b > 1) return std::nullopt;
    v |= static_cast<std::uint64_t>(b & 0x7f) << (7 * i);
    if ((b & 0x80) == 0) {
      p = q;
      return v;
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> leer_varint(std::span<const std::uint8_t> datos, std::size_t& pos) {
  // A position right at the end is accepted and fails in the reader as missing data.
  if (pos > datos.size()) return std::nullopt;
  const std::uint8_t* p = datos.data() + pos;
  auto v = leer_varint(p, datos.data() + datos.size());
  if (v) pos = static_cast<std::size_t>(p - datos.data());
  return v;
}

}  // namespace proto
