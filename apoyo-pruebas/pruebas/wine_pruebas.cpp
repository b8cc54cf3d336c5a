#include <gtest/gtest.h>

#include <cstdlib>

#include "tavro_pruebas/wine.hpp"

namespace tavro::pruebas {
namespace {

// La batería de Wine (CTest de la compilación cruzada) pone TAVRO_BAJO_WINE;
// en Linux y en un Windows de verdad no está. La detección debe coincidir: si
// fallara, las omisiones saltarían en Windows o no saltarían bajo Wine.
bool lanzado_bajo_wine() { return std::getenv("TAVRO_BAJO_WINE") != nullptr; }

TEST(Wine, LaDeteccionCoincideConElLanzador) {
  const auto version = version_de_wine();
  EXPECT_EQ(version.has_value(), lanzado_bajo_wine());
  if (version) {
    EXPECT_FALSE(version->empty());
  }
}

TEST(Wine, SoloBajoWineSeOmiteYElMotivoNombraLaFacilidad) {
  const Facilidad todas[] = {Facilidad::plataforma_de_filtrado, Facilidad::appcontainer,
                             Facilidad::lista_de_redes, Facilidad::regla_de_cortafuegos,
                             Facilidad::descriptores_de_archivo, Facilidad::primera_instancia_de_tuberia,
                             Facilidad::configuracion_de_servicio, Facilidad::origen_de_loopback};
  for (const Facilidad f : todas) {
    const auto motivo = motivo_para_omitir(f);
    ASSERT_EQ(motivo.has_value(), lanzado_bajo_wine()) << nombre(f);
    if (!motivo) continue;
    EXPECT_NE(motivo->find(std::string(nombre(f))), std::string::npos) << *motivo;
    EXPECT_EQ(motivo->rfind("Wine " + *version_de_wine(), 0), 0u) << *motivo;
  }
}

}  // namespace
}  // namespace tavro::pruebas
