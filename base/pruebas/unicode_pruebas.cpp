#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tavro::unicode
