#include <gtest/gtest.h>

#include <cstdint>

#include "tavro/unicode.hpp"

namespace tavro::unicode {
namespace {

TEST(Unicode, RecorteConBlancosNoAscii) {
  struct Caso { std::string entrada, esperado; };
  const Caso casos[] = {
      {"", ""},
      {"   ", ""},
      {" a b ", "a b"},
      {"\xC2\xA0" "casa" "\xE3\x80\x80", "casa"},          // NBSP y espacio ideográfico
      {"\xE2\x80\xAF" "x\ty" "\xE2\x80\xA8\n", "x\ty"},   // NNBSP, separador de línea
      {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},           // U+200B no es blanco
      {"ñ ", "ñ"},
      {"\t\n x \r\v\f", "x"},                               // blancos de control ASCII
      {"\xE2\x80\x80\xE2\x80\xAF" "x y" "\xC2\x85\xE2\x81\x9F", "x y"},  // U+2000, U+202F, U+0085, U+205F
      {" \xC2\xA0 ", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(recortar(c.entrada), c.esperado) << c.entrada;
}

TEST(Unicode, PalabrasSaltanTrozosVacios) {
  EXPECT_EQ(palabras("  agua\xC2\xA0\xC2\xA0" "aire\n alba "), (std::vector<std::string_view>{"agua", "aire", "alba"}));
  EXPECT_TRUE(palabras(" \t ").empty());
}

TEST(Unicode, ValidezYEscalares) {
  EXPECT_TRUE(utf8_valido("año \xEF\xBF\xBD"));
  EXPECT_FALSE(utf8_valido("\xC3"));
  EXPECT_FALSE(utf8_valido("\xED\xA0\x80"));       // sustituto
  EXPECT_FALSE(utf8_valido("\xC0\xAF"));           // sobrelargo
  EXPECT_FALSE(utf8_valido("\xC0\x80"));           // NUL sobrelargo
  EXPECT_EQ(escalares("ñññ"), 3u);
  EXPECT_EQ(escalares("a\xF0\x9F\x94\x92"), 2u);
  EXPECT_EQ(minusculas_ascii("AbÑ-Z"), "abÑ-z");
}

// Los bordes de cada largo, y lo que no es un escalar, que sale como U+FFFD.
TEST(Unicode, CodificaCadaLargoYNuncaMalFormado) {
  struct Caso { char32_t c; std::string bytes; };
  const Caso casos[] = {
      {0x00, std::string(1, '\0')}, {0x7F, "\x7F"},
      {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"}, {0xDFFF, "\xEF\xBF\xBD"}, {0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& caso : casos) {
    std::string s = "a";
    anadir_utf8(s, caso.c);
    EXPECT_EQ(s, "a" + caso.bytes) << static_cast<std::uint32_t>(caso.c);
    EXPECT_TRUE(utf8_valido(s));
    std::size_t i = 1;
    const char32_t leido = siguiente(s, i);
    EXPECT_EQ(leido, caso.bytes == "\xEF\xBF\xBD" ? char32_t{0xFFFD} : caso.c);
    EXPECT_EQ(i, s.size());
  }
}

// C0, DEL y C1 son de control; los vecinos de cada tramo no.
TEST(Unicode, CaracteresDeControl) {
  for (char32_t c : {0x00u, 0x09u, 0x0Au, 0x1Bu, 0x1Fu, 0x7Fu, 0x80u, 0x85u, 0x9Bu, 0x9Fu})
    EXPECT_TRUE(es_control(c)) << static_cast<std::uint32_t>(c);
  for (char32_t c : {0x20u, 0x7Eu, 0xA0u, 0xFFFDu, 0x202Eu})
    EXPECT_FALSE(es_control(c)) << static_cast<std::uint32_t>(c);
}

}  // namespace
}  // namespace tavro::unicode
