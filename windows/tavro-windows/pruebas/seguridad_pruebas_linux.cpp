/*
 * Checks how Linux credentials map to Windows identities: uid 0 becomes SYSTEM, elevated and a
 * member of Administrators, while uid 1000 becomes S-1-22-1-1000 with none of that. The first two
 * tests build their tokens from explicit credentials; only the last depends on the account that
 * runs it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "tavro_windows/seguridad.hpp"

namespace tavro::windows {
namespace {

Sid sid(const char* texto) { return Sid::de_texto(texto).valor(); }

TEST(IdentidadLinux, RootEsSistemaYAdministrador) {
  Token root(Token::Credenciales{0, 0, {}});
  EXPECT_EQ(usuario_del_token(root)->texto_o_vacio(), "S-1-5-18");
  EXPECT_TRUE(*token_elevado(root));
  EXPECT_TRUE(*token_es_miembro(root, sid("S-1-5-32-544")));
  IdentidadDelToken identidad(root);
  EXPECT_TRUE(es_administrador_segun(identidad));
}

TEST(IdentidadLinux, OtraCuentaNoEsAdministrador) {
  // User 1000, primary group 100, supplementary groups 27 and 1000; group 100 must match as
  // S-1-22-2-100 just as 27 does.
  Token comun(Token::Credenciales{1000, 100, {27, 1000}});
  EXPECT_EQ(usuario_del_token(comun)->texto_o_vacio(), "S-1-22-1-1000");
  EXPECT_FALSE(*token_elevado(comun));
  EXPECT_FALSE(*token_es_miembro(comun, sid("S-1-5-32-544")));
  EXPECT_TRUE(*token_es_miembro(comun, sid("S-1-22-2-100")));
  EXPECT_TRUE(*token_es_miembro(comun, sid("S-1-22-2-27")));
  EXPECT_FALSE(*token_es_miembro(comun, sid("S-1-22-2-0")));
  // Authenticated Users holds although no credential names it.
  EXPECT_TRUE(*token_es_miembro(comun, sid("S-1-5-11")));
  IdentidadDelToken identidad(comun);
  EXPECT_FALSE(es_administrador_segun(identidad));
  auto cuentas = cuentas_de_confianza_segun(identidad);
  ASSERT_TRUE(cuentas.ok());
  EXPECT_EQ((*cuentas)[1].texto_o_vacio(), "S-1-22-1-1000");
}

TEST(IdentidadLinux, ElProcesoDePruebasCorreComoRoot) {
  // Las pruebas corren como root: el proceso es SYSTEM y administrador.
  if (::geteuid() != 0) GTEST_SKIP() << "hace falta root";
  EXPECT_TRUE(es_administrador());
}

}  // namespace
}  // namespace tavro::windows
