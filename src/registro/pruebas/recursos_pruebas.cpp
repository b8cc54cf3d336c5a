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
  EXPECT_GT(antes->abiertos, 0u);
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
