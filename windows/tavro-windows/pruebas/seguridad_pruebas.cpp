/*
 * Tests the rules that turn an identity into an administrator verdict and an ordered pair of
 * trusted accounts. IdentidadFija supplies fixed answers and counts the questions, so the tests
 * can check both the result and which questions were skipped. The last test uses the real process
 * token and derives its expectation from that token, so it needs no particular account.
 */
#include <gtest/gtest.h>

#include "tavro_windows/seguridad.hpp"

namespace tavro::windows {
namespace {

// Takes the value without checking the parse, so the text must be a well-formed SID; here it comes
// from literals in the tests.
Sid sid(const char* texto) { return Sid::de_texto(texto).valor(); }

// Una identidad de mentira: usuario, elevación y grupos fijados por la prueba.
class IdentidadFija final : public FuenteDeIdentidad {
 public:
  IdentidadFija(const char* usuario, bool elevado, std::vector<const char*> grupos)
      : usuario_(sid(usuario)), elevado_(elevado) {
    for (const char* g : grupos) grupos_.push_back(sid(g));
  }
  Resultado<Sid> usuario() override { return usuario_; }
  Resultado<bool> elevado() override {
    // Counted before the failure check, so a query that fails is counted too.
    ++consultas_de_elevacion;
    if (falla_elevacion) return Error::sistema("Acceso denegado.", Categoria::permiso_denegado, 5);
    return elevado_;
  }
  Resultado<bool> es_miembro(const Sid& s) override {
    ++consultas_de_pertenencia;
    for (const auto& g : grupos_)
      if (g.igual(s)) return true;
    return false;
  }
  bool falla_elevacion = false;
  int consultas_de_elevacion = 0;
  int consultas_de_pertenencia = 0;

 private:
  Sid usuario_;
  bool elevado_;
  std::vector<Sid> grupos_;
};

// Keeps the order, so comparing the texts also checks which account comes first, and a mismatch
// prints readable SIDs.
std::vector<std::string> textos(const std::vector<Sid>& sids) {
  std::vector<std::string> salida;
  for (const auto& s : sids) salida.push_back(s.texto_o_vacio());
  return salida;
}

// One row of the table: the identity to simulate, then the expected verdict and the expected
// trusted accounts in order.
struct Caso {
  const char* nombre;
  const char* usuario;
  bool elevado;
  std::vector<const char*> grupos;
  bool administrador;
  std::vector<std::string> confianza;
};

TEST(Identidad, CasosDeAdministradorYConfianza) {
  const std::string usuario = "S-1-5-21-1-2-3-1001";
  const Caso casos[] = {
      // SYSTEM es administrador sin elevación ni pertenencia.
      {"sistema", "S-1-5-18", false, {}, true, {"S-1-5-18", "S-1-5-32-544"}},
      {"elevado_y_miembro", "S-1-5-21-1-2-3-1001", true, {"S-1-5-32-544"}, true, {"S-1-5-18", "S-1-5-32-544"}},
      // Elevado sin ser miembro: no es administrador, pero confía en Administradores.
      {"elevado_sin_pertenencia", "S-1-5-21-1-2-3-1001", true, {"S-1-5-32-545"}, false,
       {"S-1-5-18", "S-1-5-32-544"}},
      // Miembro sin elevar: no es administrador y confía solo en sí mismo y SYSTEM.
      {"miembro_sin_elevar", "S-1-5-21-1-2-3-1001", false, {"S-1-5-32-544"}, false, {"S-1-5-18", usuario}},
      {"usuario_comun", "S-1-5-21-1-2-3-1001", false, {}, false, {"S-1-5-18", usuario}},
      {"root_de_linux", "S-1-5-18", true, {"S-1-5-32-544"}, true, {"S-1-5-18", "S-1-5-32-544"}},
  };
  for (const auto& c : casos) {
    IdentidadFija identidad(c.usuario, c.elevado, c.grupos);
    EXPECT_EQ(es_administrador_segun(identidad), c.administrador) << c.nombre;
    auto cuentas = cuentas_de_confianza_segun(identidad);
    ASSERT_TRUE(cuentas.ok()) << c.nombre;
    // SYSTEM comes first in each row. The second entry is Administrators (S-1-5-32-544) for SYSTEM
    // or an elevated user, and the user's own SID otherwise; membership does not affect it.
    EXPECT_EQ(textos(*cuentas), c.confianza) << c.nombre;
  }
}

TEST(Identidad, SistemaNoPreguntaNadaMas) {
  IdentidadFija sistema("S-1-5-18", false, {});
  EXPECT_TRUE(es_administrador_segun(sistema));
  EXPECT_EQ(sistema.consultas_de_elevacion, 0);
  EXPECT_EQ(sistema.consultas_de_pertenencia, 0);
  // Sin elevar no se llega a mirar la pertenencia.
  IdentidadFija comun("S-1-22-1-1000", false, {"S-1-5-32-544"});
  // The group list does contain Administrators, so the false result can only come from the missing
  // elevation.
  EXPECT_FALSE(es_administrador_segun(comun));
  EXPECT_EQ(comun.consultas_de_pertenencia, 0);
}

TEST(Identidad, FalloDeElevacion) {
  IdentidadFija identidad("S-1-22-1-1000", true, {"S-1-5-32-544"});
  // This identity is elevated and a member, so without the failure it would count as
  // administrator.
  identidad.falla_elevacion = true;
  // `es_administrador` convierte el fallo en falso; las cuentas lo devuelven.
  EXPECT_FALSE(es_administrador_segun(identidad));
  auto cuentas = cuentas_de_confianza_segun(identidad);
  ASSERT_FALSE(cuentas.ok());
  EXPECT_EQ(cuentas.error().categoria(), Categoria::permiso_denegado);
}

TEST(Identidad, ProcesoActualEsCoherente) {
  auto token = token_del_proceso();
  ASSERT_TRUE(token.ok()) << token.error().texto();
  auto usuario = usuario_del_token(*token);
  ASSERT_TRUE(usuario.ok()) << usuario.error().texto();
  auto cuentas = cuentas_de_confianza();
  ASSERT_TRUE(cuentas.ok()) << cuentas.error().texto();
  ASSERT_EQ(cuentas->size(), 2u);
  EXPECT_EQ((*cuentas)[0].texto_o_vacio(), "S-1-5-18");
  auto elevado = token_elevado(*token);
  ASSERT_TRUE(elevado.ok());
  // Repeats the rule of the table for the real token: SYSTEM gets Administrators as second account
  // even when its token is not elevated.
  if (*elevado || usuario->texto_o_vacio() == "S-1-5-18")
    EXPECT_EQ((*cuentas)[1].texto_o_vacio(), "S-1-5-32-544");
  else
    EXPECT_TRUE((*cuentas)[1].igual(*usuario));
}

}  // namespace
}  // namespace tavro::windows
