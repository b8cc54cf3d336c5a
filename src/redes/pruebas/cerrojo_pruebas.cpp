// El cerrojo de una red: mientras uno lo tiene, otro espera.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "redes/cerrojo.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"

namespace tavro::redes {
namespace {

TEST(CerrojoDeRed, UnSegundoEsperaHastaQueElPrimeroLoSuelta) {
  pruebas::CarpetaTemporal c;
  auto primero = CerrojoDeRed::tomar(c.ruta());
  ASSERT_TRUE(primero.ok()) << primero.error().texto();
  std::atomic<bool> tomado{false};
  std::thread otro([&] {
    auto segundo = CerrojoDeRed::tomar(c.ruta());
    EXPECT_TRUE(segundo.ok());
    tomado = true;
  });
  // Sin plazos en la prueba: basta con ver que no lo tiene mientras el primero siga.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(tomado);
  { auto suelto = std::move(primero).valor(); }
  otro.join();
  EXPECT_TRUE(tomado);
}

TEST(CerrojoDeRed, SinLaCarpetaDeLaRedFallaYNoLaCrea) {
  pruebas::CarpetaTemporal c;
  const auto carpeta = c / "no-esta";
  const auto r = CerrojoDeRed::tomar(carpeta);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto().rfind("no se pudo tomar el cerrojo de " + (carpeta / "cerrojo").string(), 0), 0u)
      << r.error().texto();
  EXPECT_FALSE(std::filesystem::exists(carpeta));
}

}  // namespace
}  // namespace tavro::redes
