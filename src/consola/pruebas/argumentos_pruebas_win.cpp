// En Windows los argumentos salen de la línea UTF-16 del proceso; se comparan
// con lo que parte el propio sistema para la línea de este proceso.

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "consola/argumentos.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::consola {
namespace {

TEST(LineaDeOrdenes, LosArgumentosDelProcesoSonLosDeSuLinea) {
  int cuantos = 0;
  wchar_t** partes = ::CommandLineToArgvW(::GetCommandLineW(), &cuantos);
  ASSERT_NE(partes, nullptr);
  std::vector<std::string> esperados;
  for (int i = 1; i < cuantos; ++i)
    esperados.push_back(windows::de_utf16(reinterpret_cast<const char16_t*>(partes[i])));
  ::LocalFree(partes);
  EXPECT_EQ(argumentos_del_proceso(0, nullptr), esperados);
}

// Las mismas reglas que aplica el sistema a líneas con comillas y barras.
TEST(LineaDeOrdenes, PartimosComoElSistema) {
  const std::u16string lineas[] = {
      u"tavro \"abc\" d e",       u"tavro a\\\\b d\"e f\"g h", u"tavro a\\\\\\\"b c d",
      u"tavro a\\\\\\\\\"b c\" d e", u"tavro \"\" a",            u"tavro\ta  \t b  ",
      u"\"C:\\Program Files\\Tavro\\tavro.exe\" red crear \"mi red\"",
  };
  for (const auto& linea : lineas) {
    int cuantos = 0;
    wchar_t** partes = ::CommandLineToArgvW(reinterpret_cast<const wchar_t*>(linea.c_str()), &cuantos);
    ASSERT_NE(partes, nullptr);
    std::vector<std::u16string> del_sistema;
    for (int i = 0; i < cuantos; ++i) del_sistema.emplace_back(reinterpret_cast<const char16_t*>(partes[i]));
    ::LocalFree(partes);
    EXPECT_EQ(partir_linea_de_ordenes(linea), del_sistema) << windows::de_utf16(linea);
  }
}

}  // namespace
}  // namespace tavro::consola
