#include <gtest/gtest.h>

#include <vector>

#include "proto/varint.hpp"

namespace proto {
namespace {

std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Varint, EjemplosYVueltaCompleta) {
  struct Caso { std::uint64_t valor; std::vector<std::uint8_t> esperado; };
  const Caso casos[] = {
      {0, {0x00}},
      {1, {0x01}},
      {127, {0x7f}},
      {128, {0x80, 0x01}},
      {300, {0xac, 0x02}},
      {UINT64_MAX, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}},
  };
  for (const auto& c : casos) {
    std::string s;
    escribir_varint(s, c.valor);
    EXPECT_EQ(std::vector<std::uint8_t>(s.begin(), s.end()), c.esperado) << c.valor;
    EXPECT_EQ(largo_varint(c.valor), c.esperado.size()) << c.valor;
    std::size_t pos = 0;
    EXPECT_EQ(leer_varint(bytes(s), pos), c.valor);
    EXPECT_EQ(pos, s.size());
  }
}

TEST(Varint, RechazaTruncadosYDemasiadoLargos) {
  std::size_t pos = 0;
  const std::string truncado = "\x80\x80";
  EXPECT_FALSE(leer_varint(bytes(truncado), pos).has_value());
  pos = 0;
  const std::string once(10, '\xff');
  EXPECT_FALSE(leer_varint(bytes(once + "\x01"), pos).has_value());
  pos = 0;
  // Décimo byte con más bits de los que caben en 64.
  EXPECT_FALSE(leer_varint(bytes(std::string(9, '\xff') + "\x02"), pos).has_value());
}

}  // namespace
}  // namespace proto
