// La medida de memoria y manejadores del proceso.

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "registro/recursos.hpp"
#include "registro/pruebas/carpeta_temporal.hpp"

namespace tavro::registro {
namespace {

TEST(Recursos, MideMemoriaYCuentaLosAbiertos) {
  const auto antes = medir_recursos();
  ASSERT_TRUE(antes.has_value());
  EXPECT_GT(antes->memoria_kib, 0u);
  // Un proceso siempre tiene abiertos su salida de errores y poco más; un cero
  // es un sistema que no lleva la cuenta (Wine no implementa GetProcessHandleCount).
  if (antes->abiertos == 0) GTEST_SKIP() << "el sistema no cuenta los manejadores (GetProcessHandleCount)";
  pruebas::CarpetaTemporal carpeta;
  std::vector<std::ifstream> abiertos;
  for (int i = 0; i < 5; ++i) {
    pruebas::escribir_archivo(carpeta / std::to_string(i), "x");
    abiertos.emplace_back(carpeta / std::to_string(i));
  }
  const auto despues = medir_recursos();
  ASSERT_TRUE(despues.has_value());
  EXPECT_EQ(despues->abiertos, antes->abiertos + 5);
}

}  // namespace
}  // namespace tavro::registro
