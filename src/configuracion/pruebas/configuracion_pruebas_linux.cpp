/*
 * Pins the paths and defaults that Configuracion gives on Linux without reading a file. One test
 * moves a configuration into a network and back out, and the other checks the built-in values.
 */
#include <gtest/gtest.h>

#include "configuracion/configuracion.hpp"

namespace tavro {
namespace {

TEST(Configuracion, RutasDeLaRedActiva) {
  auto c = Configuracion::con_directorio("/datos");
  EXPECT_EQ(c.estado, "/datos/estado");
  EXPECT_EQ(c.llave, "/datos/llave");
  EXPECT_EQ(c.auditoria, "/datos/auditoria");
  EXPECT_EQ(c.registro, "/datos/registro");
  c.fijar_red_activa("casa");
  EXPECT_EQ(c.red, "casa");
  EXPECT_EQ(c.llave, "/datos/redes/casa/llave");
  EXPECT_EQ(c.estado, "/datos/redes/casa/estado");
  EXPECT_EQ(c.raiz, "/datos/redes/casa/raiz.llave");
  EXPECT_EQ(c.respaldo, "/datos/redes/casa/respaldo");
  EXPECT_EQ(c.admin, "/datos/redes/casa/admin.llave");
  // La auditoría no es de una red: no se mueve.
  EXPECT_EQ(c.auditoria, "/datos/auditoria");
  // Clearing the network must undo the move, so the state path returns to the base directory.
  c.fijar_red_activa(std::nullopt);
  EXPECT_EQ(c.estado, "/datos/estado");
  EXPECT_FALSE(c.red.has_value());
}

TEST(Configuracion, PorOmisionEnLinux) {
  const auto c = Configuracion::por_omision();
  EXPECT_EQ(c.directorio, "/var/lib/tavro");
  // By default the log lives outside the data directory, unlike with con_directorio, where it sits
  // beneath it.
  EXPECT_EQ(c.registro, "/var/log/tavro");
  EXPECT_EQ(c.auditoria, "/var/lib/tavro/auditoria");
  EXPECT_EQ(c.api, "/run/tavro/tavro.sock");
  EXPECT_EQ(c.mtu, 1280);
  EXPECT_TRUE(c.descubrimiento);
  EXPECT_EQ(c.relay, ModoRelay::predeterminado());
}

}  // namespace
}  // namespace tavro
