/*
 * Checks the conversion between UTF-8 and UTF-16: valid text survives the round trip, and
 * malformed input becomes U+FFFD instead of an error.
 */
#include <gtest/gtest.h>

#include "tavro_windows/texto.hpp"

namespace tavro::windows {
namespace {

TEST(Texto, IdaYVueltaUtf16) {
  const std::string casos[] = {"", "tavro", "año ñandú", "red \xE2\x9C\x93", "emoji \xF0\x9F\x94\x92"};
  for (const auto& c : casos) EXPECT_EQ(de_utf16(a_utf16(c)), c) << c;
  // U+1F512 minus 0x10000 is 0xF512; its upper bits 0x3D and lower ten bits 0x112 give D83D and
  // DD12.
  EXPECT_EQ(a_utf16("\xF0\x9F\x94\x92"), (std::u16string{0xD83D, 0xDD12}));
}

TEST(Texto, SustitutoSueltoSeVuelveReemplazo) {
  const std::string reemplazo = "\xEF\xBF\xBD";
  EXPECT_EQ(de_utf16(std::u16string{u'a', 0xD800, u'b'}), "a" + reemplazo + "b");
  EXPECT_EQ(de_utf16(std::u16string{0xDC00}), reemplazo);
  EXPECT_EQ(de_utf16(std::u16string{u'x', 0xD83D}), "x" + reemplazo);
  // UTF-8 mal formado también.
  EXPECT_EQ(a_utf16("\xC3"), std::u16string{0xFFFD});
  // These three bytes encode the surrogate D800 and yield one replacement, not three.
  EXPECT_EQ(a_utf16("\xED\xA0\x80"), std::u16string{0xFFFD});
}

TEST(Texto, TerminacionYExtension) {
  // c_str() da el NUL que piden las llamadas de Windows; un NUL interior pasa tal cual.
  const std::u16string vacio = a_utf16("");
  EXPECT_EQ(vacio.c_str()[0], u'\0');
  // The explicit length keeps the text from ending at the NUL.
  const std::u16string con_nul = a_utf16(std::string_view("a\0b", 3));
  EXPECT_EQ(con_nul, (std::u16string{u'a', 0, u'b'}));
  std::u16string linea = a_utf16("tavro.exe");
  extender_utf16(linea, " \xF0\x9F\x94\x92");
  EXPECT_EQ(linea, u"tavro.exe \U0001F512");
  // 9 units, a space and a surrogate pair: 9 + 1 + 2 = 12.
  EXPECT_EQ(linea.size(), 12u);
}

}  // namespace
}  // namespace tavro::windows
