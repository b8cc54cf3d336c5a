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

}  // namespace
}  // namespace tavro::consola
