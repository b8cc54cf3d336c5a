/*
 * Checks which texts are accepted as a device id: 64 lowercase hexadecimal digits, or unpadded
 * base32 in either case. The id is a public key derived from a fixed seed, and a small encoder
 * kept here writes its base32 forms, so the parser is not tested against its own code.
 */
#include <gtest/gtest.h>

#include "identidad/firma.hpp"
#include "identidad/id_equipo.hpp"
#include "tavro/id_corto.hpp"

namespace tavro::identidad {
namespace {

std::string base32(std::span<const std::uint8_t> b, bool minusculas) {
  const char* alfabeto = minusculas ? "abcdefghijklmnopqrstuvwxyz234567" : "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string r;
  std::uint32_t acc = 0;
  int bits = 0;
  for (auto x : b) {
    acc = acc << 8 | x;
    bits += 8;
    // At most 4 bits wait between bytes, so old bits shifted out of acc are never needed. 32 bytes
    // are 256 bits: 51 full characters and 1 spare bit.
    while (bits >= 5) { r.push_back(alfabeto[(acc >> (bits - 5)) & 31]); bits -= 5; }
  }
  if (bits) r.push_back(alfabeto[(acc << (5 - bits)) & 31]);
  return r;
}

TEST(IdEquipo, FormasAceptadas) {
  std::array<std::uint8_t, 32> semilla{};
  semilla.fill(9);
  const auto p = publica_de_semilla(semilla);
  std::array<std::uint8_t, 32> id{};
  std::copy(p.begin(), p.end(), id.begin());
  const std::string hex = id_completo(id);
  ASSERT_EQ(hex.size(), 64u);
  EXPECT_EQ(id_corto(id), hex.substr(0, 10));
  std::string hex_mayus = hex;
  for (auto& c : hex_mayus) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  struct Caso { std::string texto; bool vale; };
  const Caso casos[] = {
      {hex, true},
      {hex_mayus, false},  // la hexadecimal en mayúsculas se rechaza
      {base32(id, false), true},
      {base32(id, true), true},
      {hex.substr(1), false},
      {base32(id, false) + "=", false},
      {"", false},
  };
  for (const auto& c : casos) EXPECT_EQ(analizar_id_equipo(c.texto).has_value(), c.vale) << c.texto;
  // The table only checks acceptance; this checks that the bytes come back intact.
  EXPECT_EQ(analizar_id_equipo(hex), id);
}

}  // namespace
}  // namespace tavro::identidad
