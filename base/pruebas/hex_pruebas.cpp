/*
 * Pins the hexadecimal format from both sides: what the encoder writes, that all 256 byte values
 * survive a round trip, and which texts the decoder refuses and with what message. The decoder is
 * stricter than usual, since uppercase digits are an error.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "tavro/hex.hpp"

namespace tavro {
namespace {

TEST(Hex, CodificaEnMinusculaSinSeparador) {
  // The explicit length is needed because the literal begins with a zero byte, where a length
  // taken from a C string would stop.
  EXPECT_EQ(a_hex(std::string_view("\x00\xab\xff\x0f\xf0", 5)), "00abff0ff0");
  EXPECT_EQ(a_hex(std::string_view()), "");
  const std::array<std::uint8_t, 3> bytes{0x01, 0x9a, 0xc3};
  EXPECT_EQ(a_hex(bytes), "019ac3");
}

TEST(Hex, IdaYVueltaDeTodosLosBytes) {
  std::vector<std::uint8_t> todos(256);
  for (std::size_t i = 0; i < todos.size(); ++i) todos[i] = static_cast<std::uint8_t>(i);
  const std::string texto = a_hex(todos);
  ASSERT_EQ(texto.size(), 512u);
  auto vuelta = de_hex(texto);
  ASSERT_TRUE(vuelta.ok()) << vuelta.error().texto();
  EXPECT_EQ(*vuelta, todos);
}

TEST(Hex, DecodificaSoloLaFormaQueEscribe) {
  // With bytes set, the decoder must succeed and error is not looked at; without it, the exact
  // error text must match. Length is checked before digits, so "00 11" fails as odd (5) and "0 11"
  // by position.
  struct Caso {
    std::string texto;
    std::optional<std::vector<std::uint8_t>> bytes;  // nada: se rechaza
    std::string error;
  };
  const Caso casos[] = {
      {"", std::vector<std::uint8_t>{}, ""},
      {"00ff7a", std::vector<std::uint8_t>{0x00, 0xff, 0x7a}, ""},
      {"abc", std::nullopt, "texto hexadecimal de largo impar (3)"},
      {"0", std::nullopt, "texto hexadecimal de largo impar (1)"},
      {"00FF", std::nullopt, "cifra hexadecimal inválida en la posición 2"},  // mayúsculas
      {"0g", std::nullopt, "cifra hexadecimal inválida en la posición 1"},
      {"00 11", std::nullopt, "texto hexadecimal de largo impar (5)"},
      {"0 11", std::nullopt, "cifra hexadecimal inválida en la posición 1"},
      {"/0", std::nullopt, "cifra hexadecimal inválida en la posición 0"},  // justo antes de '0'
      {":0", std::nullopt, "cifra hexadecimal inválida en la posición 0"},  // justo después de '9'
      {"`0", std::nullopt, "cifra hexadecimal inválida en la posición 0"},  // justo antes de 'a'
      {std::string("0\0", 2), std::nullopt, "cifra hexadecimal inválida en la posición 1"},
      {"\xC3\xA1", std::nullopt, "cifra hexadecimal inválida en la posición 0"},
  };
  for (const auto& c : casos) {
    auto r = de_hex(c.texto);
    if (c.bytes) {
      // ASSERT ends the test here, so a failed result is not dereferenced on the next line.
      ASSERT_TRUE(r.ok()) << c.texto << ": " << r.error().texto();
      EXPECT_EQ(*r, *c.bytes) << c.texto;
    } else {
      ASSERT_FALSE(r.ok()) << c.texto;
      EXPECT_EQ(r.error().texto(), c.error) << c.texto;
      EXPECT_TRUE(r.error().tiene_categoria(Categoria::entrada_invalida)) << c.texto;
    }
  }
}

}  // namespace
}  // namespace tavro
