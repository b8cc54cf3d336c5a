/*
 * Sends lindero events through the plugged-in logger and looks for them in a captured process log,
 * then unplugs it and expects silence. The capture has to be installed before plugging in, because
 * the level limit is worked out from the installed log at that moment.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lindero/registro.hpp"
#include "proceso_de_red/registro_de_lindero.hpp"
#include "registro/pruebas/captura.hpp"

namespace tavro::proceso_de_red {
namespace {

struct Caso {
  lindero::Nivel nivel;
  const char* destino;
  const char* palabra;
};

// Cada nivel de lindero llega al registro del proceso con su propia palabra,
// su destino, su mensaje y sus campos.
TEST(RegistroDeLindero, CadaNivelLlegaConSuPalabraDestinoYCampos) {
  registro::pruebas::Captura captura;
  ASSERT_TRUE(captura.instalada());
  // The capture must let everything through: with a higher limit the debug or trace cases could be
  // dropped before reaching the log.
  ASSERT_EQ(nivel_para_lindero(), lindero::Nivel::traza);
  enchufar_registro_de_lindero();
  const std::vector<Caso> casos{
      {lindero::Nivel::error, "lindero::udp", "ERROR"},
      {lindero::Nivel::aviso, "lindero::udp", "WARN"},
      {lindero::Nivel::info, "lindero::netmon::linux", "INFO"},
      {lindero::Nivel::depuracion, "lindero::netmon::windows", "DEBUG"},
      {lindero::Nivel::traza, "lindero::udp", "TRACE"},
  };
  for (const auto& c : casos) {
    // Emptied for each case, so the single line expected below can only come from this event.
    captura.vaciar();
    lindero::registrar(c.nivel, c.destino, "socket closed", {{"local", "[::]:4000"}});
    const auto lineas = captura.lineas();
    ASSERT_EQ(lineas.size(), 1u) << c.palabra;
    const std::string& l = lineas.front();
    EXPECT_NE(l.find(c.palabra), std::string::npos) << l;
    EXPECT_NE(l.find(c.destino), std::string::npos) << l;
    EXPECT_NE(l.find("socket closed"), std::string::npos) << l;
    EXPECT_NE(l.find("local"), std::string::npos) << l;
    EXPECT_NE(l.find("[::]:4000"), std::string::npos) << l;
  }
  // An empty logger unplugs lindero. The event that follows is an error, which the limit set here
  // still admits, so the silence comes from the missing logger.
  lindero::fijar_registrador({}, lindero::Nivel::error);
  captura.vaciar();
  lindero::registrar(lindero::Nivel::error, "lindero::udp", "socket closed");
  EXPECT_TRUE(captura.lineas().empty());
}

}  // namespace
}  // namespace tavro::proceso_de_red
