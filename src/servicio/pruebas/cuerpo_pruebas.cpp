// Los argumentos del servicio y la línea con que el gestor lo arranca.

#include <gtest/gtest.h>

#include "servicio/cuerpo.hpp"
#include "servicio/registrar.hpp"

namespace tavro::servicio {
namespace {

struct CasoDeArgumentos {
  const char* nombre;
  std::optional<std::vector<std::string>> argumentos;
  bool con_red_activa;
  // Wins over con_red_activa: when true, anterior stays empty and the active network is not looked
  // at.
  bool sin_configuracion;
  int decision;  // índice en DecisionDeArgumentos
  std::string error;
};

class Argumentos : public ::testing::TestWithParam<CasoDeArgumentos> {};

TEST_P(Argumentos, SoloLaPalabraExactaLimpiaYSinRedNoSeArranca) {
  const auto& caso = GetParam();
  std::optional<Configuracion> anterior;
  if (!caso.sin_configuracion) {
    anterior = Configuracion::con_directorio("/nada");
    if (caso.con_red_activa) anterior->fijar_red_activa("casa");
  }
  const auto d = decidir_por_argumentos(anterior, caso.argumentos);
  // The index follows the order of the variant: 0 Arrancar, 1 NoArrancar, 2 Olvidar, 3 Error.
  // Reordering its alternatives breaks the numbers in the table.
  ASSERT_EQ(static_cast<int>(d.index()), caso.decision);
  if (const auto* e = std::get_if<Error>(&d)) {
    EXPECT_EQ(e->texto(), caso.error);
  }
}

using V = std::vector<std::string>;
// std::nullopt and V{} are different cases: the first is a foreground run, which starts even with
// no active network, and the second is a start by the manager, which then gives 1. The last case
// has a quote and a backslash inside an argument, to check the escapes in the message.
INSTANTIATE_TEST_SUITE_P(
    Servicio, Argumentos,
    ::testing::Values(
        CasoDeArgumentos{"PrimerPlano", std::nullopt, false, false, 0, ""},
        CasoDeArgumentos{"ServicioConRed", V{}, true, false, 0, ""},
        CasoDeArgumentos{"ServicioSinRed", V{}, false, false, 1, ""},
        CasoDeArgumentos{"ServicioSinConfiguracion", V{}, false, true, 0, ""},
        CasoDeArgumentos{"Olvidar", V{"olvidar"}, true, false, 2, ""},
        CasoDeArgumentos{"OlvidarConMayuscula", V{"Olvidar"}, true, false, 3,
                         "argumentos del servicio desconocidos: [\"Olvidar\"]"},
        CasoDeArgumentos{"OlvidarYMas", V{"olvidar", "a \"b\"\\"}, true, false, 3,
                         "argumentos del servicio desconocidos: [\"olvidar\", \"a \\\"b\\\"\\\\\"]"}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Without quotes, a path with spaces would be split into several arguments; a path without them
// stays bare.
TEST(Registro, LaLineaDeOrdenCitaLaRutaConEspacios) {
  EXPECT_EQ(linea_de_orden("C:\\Program Files\\Tavro\\tavro.exe"), "\"C:\\Program Files\\Tavro\\tavro.exe\" arrancar");
  EXPECT_EQ(linea_de_orden("C:\\Tavro\\tavro.exe"), "C:\\Tavro\\tavro.exe arrancar");
  const auto unidad = unidad_de_systemd("/opt/mi tavro/tavro");
  // The line breaks on both sides make the search match the whole line, not a part of a longer
  // one.
  EXPECT_NE(unidad.find("\nType=notify\n"), std::string::npos);
  EXPECT_NE(unidad.find("\nExecStart=\"/opt/mi tavro/tavro\" arrancar\n"), std::string::npos) << unidad;
}

}  // namespace
}  // namespace tavro::servicio
