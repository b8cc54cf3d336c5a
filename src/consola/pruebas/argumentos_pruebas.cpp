// El partido de una línea de órdenes de Windows, con los ejemplos de las
// reglas del sistema.

#include <gtest/gtest.h>

#include "consola/argumentos.hpp"

namespace tavro::consola {
namespace {

TEST(LineaDeOrdenes, ReglasDeWindows) {
  struct Caso {
    std::u16string linea;
    std::vector<std::u16string> partes;
  };
  const Caso casos[] = {
      {u"", {}},
      {u"tavro", {u"tavro"}},
      {u"tavro \"abc\" d e", {u"tavro", u"abc", u"d", u"e"}},
      {u"tavro a\\\\b d\"e f\"g h", {u"tavro", u"a\\\\b", u"de fg", u"h"}},
      {u"tavro a\\\\\\\"b c d", {u"tavro", u"a\\\"b", u"c", u"d"}},
      {u"tavro a\\\\\\\\\"b c\" d e", {u"tavro", u"a\\\\b c", u"d", u"e"}},
      {u"tavro a\"b\"\" c d", {u"tavro", u"ab\" c d"}},
      {u"tavro \"\" a", {u"tavro", u"", u"a"}},
      {u"tavro\ta  \t b  ", {u"tavro", u"a", u"b"}},
      {u"tavro a\\", {u"tavro", u"a\\"}},
      // El programa no tiene escapes: sus comillas solo agrupan.
      {u"\"C:\\Program Files\\Tavro\\tavro.exe\" estado", {u"C:\\Program Files\\Tavro\\tavro.exe", u"estado"}},
      {u"\"C:\\x\\\" a", {u"C:\\x\\", u"a"}},
      {u"C:\\a\"b c\"d e", {u"C:\\ab cd", u"e"}},
  };
  for (const auto& c : casos) EXPECT_EQ(partir_linea_de_ordenes(c.linea), c.partes);
}

}  // namespace
}  // namespace tavro::consola
