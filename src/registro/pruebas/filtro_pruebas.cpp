// El analizador de directivas y su aplicación a los destinos.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "registro/entrada.hpp"
#include "registro/filtro.hpp"

namespace tavro::registro {
namespace {

using N = NivelRegistro;

struct Caso {
  const char* filtro;
  const char* destino;
  N nivel;
  bool pasa;
};

void PrintTo(const Caso& c, std::ostream* os) {
  *os << c.filtro << " | " << c.destino << " | " << palabra(c.nivel);
}

class FiltroCasos : public ::testing::TestWithParam<Caso> {};

TEST_P(FiltroCasos, DecideSegunLaDirectivaMasLarga) {
  const Caso& c = GetParam();
  auto f = Filtro::analizar(c.filtro);
  ASSERT_TRUE(f.ok()) << f.error().texto();
  EXPECT_EQ(f->permite(c.destino, c.nivel), c.pasa) << c.filtro << " / " << c.destino << " / " << palabra(c.nivel);
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, FiltroCasos,
    ::testing::Values(
        // Filtro de la terminal: tavro hasta INFO, lo demás hasta WARN.
        Caso{"tavro=info,warn", "tavro", N::info, true},
        Caso{"tavro=info,warn", "tavro", N::depuracion, false},
        Caso{"tavro=info,warn", "tavro::tunel::red", N::info, true},
        Caso{"tavro=info,warn", "lindero::udp", N::info, false},
        Caso{"tavro=info,warn", "lindero::udp", N::aviso, true},
        // El prefijo va por componentes: "tavrox" no cuelga de "tavro".
        Caso{"tavro=info,warn", "tavrox", N::info, false},
        Caso{"tavro=info,warn", "tavro_otro::x", N::info, false},
        // Filtro del archivo.
        Caso{"tavro=debug,warn", "tavro::registro", N::depuracion, true},
        Caso{"tavro=debug,warn", "tavro::registro", N::traza, false},
        // Manda la directiva más larga, esté donde esté en el texto.
        Caso{"tavro::politica=trace,tavro=error", "tavro::politica::wfp", N::traza, true},
        Caso{"tavro=error,tavro::politica=trace", "tavro::politica::wfp", N::traza, true},
        Caso{"tavro=error,tavro::politica=trace", "tavro::pasarela", N::aviso, false},
        Caso{"tavro=trace,tavro::api=off", "tavro::api", N::error, false},
        Caso{"tavro=trace,tavro::api=off", "tavro::apix", N::traza, true},
        // Sin nivel suelto, lo no cubierto no pasa; con él, pasa a su nivel.
        Caso{"tavro=trace", "lindero::netmon::actor", N::error, false},
        Caso{"debug", "lindero::netmon::actor", N::depuracion, true},
        Caso{"debug", "lindero::netmon::actor", N::traza, false},
        // Mayúsculas, blancos y piezas vacías.
        Caso{" TAVRO=Info , Warn ,", "tavro::nombres", N::info, false},
        Caso{" tavro=Info , Warn ,", "tavro::nombres", N::info, true},
        Caso{"tavro=info,tavro=trace", "tavro", N::traza, true},
        Caso{"warn,error", "x", N::aviso, false}));

TEST(Filtro, RechazaLoQueNoSeAnaliza) {
  for (const char* malo : {"", " , ", "tavro=ruidoso", "charla", "=info", "tavro =", "tavro=info=debug", "a b=info"}) {
    EXPECT_FALSE(Filtro::analizar(malo).ok()) << "«" << malo << "»";
  }
}

TEST(Filtro, TavroLogSustituyeTodosLosFiltrosSoloSiSeAnaliza) {
  // Sin variable: los de fábrica, distintos para terminal y archivo.
  auto f = filtros_de_entrada(std::nullopt);
  EXPECT_FALSE(f.terminal.permite("tavro", N::depuracion));
  EXPECT_TRUE(f.archivo.permite("tavro", N::depuracion));

  f = filtros_de_entrada("tavro::red=trace");
  EXPECT_TRUE(f.terminal.permite("tavro::red", N::traza));
  EXPECT_TRUE(f.archivo.permite("tavro::red", N::traza));
  EXPECT_FALSE(f.archivo.permite("tavro", N::error));

  for (std::string malo : {std::string("tavro=ruidoso"), std::string("tavro=\xff\xfe")}) {
    f = filtros_de_entrada(malo);
    EXPECT_TRUE(f.terminal.permite("tavro", N::info)) << malo;
    EXPECT_FALSE(f.terminal.permite("tavro", N::depuracion)) << malo;
    EXPECT_TRUE(f.archivo.permite("tavro", N::depuracion)) << malo;
  }
}

}  // namespace
}  // namespace tavro::registro
