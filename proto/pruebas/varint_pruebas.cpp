/*
 * Checks varints in both directions: seven bits per byte, lowest group first, with the high bit
 * set while more bytes follow. It also feeds in encodings that must be refused.
 */
#include <gtest/gtest.h>

#include <vector>

#include "proto/varint.hpp"

namespace proto {
namespace {

TEST(Varint, EjemplosYVueltaCompleta) {
  struct Caso { std::uint64_t valor; std::vector<std::uint8_t> esperado; };
  // For 300 the low seven bits are 0x2c, sent first as 0xac, and the remaining 2 follows.
  const Caso casos[] = {
      {0, {0x00}},
      {1, {0x01}},
      {127, {0x7f}},
      {128, {0x80, 0x01}},
      {300, {0xac, 0x02}},
      {UINT64_MAX, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}},
  };
  for (const auto& c : casos) {
    Bytes s;
    escribir_varint(s, c.valor);
    EXPECT_EQ(s, c.esperado) << c.valor;
    EXPECT_EQ(largo_varint(c.valor), c.esperado.size()) << c.valor;
    std::size_t pos = 0;
    EXPECT_EQ(leer_varint(s, pos), c.valor);
    EXPECT_EQ(pos, s.size());
  }
}

TEST(Varint, RechazaTruncadosYDemasiadoLargos) {
  std::size_t pos = 0;
  const Bytes truncado = {0x80, 0x80};
  EXPECT_FALSE(leer_varint(truncado, pos).has_value());
  // A failed read leaves the position where it was.
  EXPECT_EQ(pos, 0u);
  Bytes once(10, 0xff);
  once.push_back(0x01);
  EXPECT_FALSE(leer_varint(once, pos).has_value());
  // Décimo byte con más bits de los que caben en 64.
  Bytes decimo(9, 0xff);
  decimo.push_back(0x02);
  EXPECT_FALSE(leer_varint(decimo, pos).has_value());
}

}  // namespace
}  // namespace proto
