#include <gtest/gtest.h>

#include <string>

#include "identidad/id_equipo.hpp"
#include "identidad/pruebas/red_de_prueba.hpp"
#include "redes/alcance.hpp"
#include "redes/pruebas/utiles.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"
#include "tavro_windows/escritura.hpp"
#include "tavro/ruta.hpp"

namespace tavro::redes {
namespace {

namespace fs = std::filesystem;
using namespace identidad::prueba;
using pruebas::bytes;

// La red activa «casa» con un administrador (llave 2, alcance 1 y 2,
// acciones 1 y 3) y, si se pide, gestionada.
class Alcance : public ::testing::Test {
 protected:
  void SetUp() override {
    c.fijar_red_activa("casa");
    ASSERT_TRUE(estado.aplicar_declaracion(r.doc(), T).ok());
    ASSERT_TRUE(*estado.aplicar_declaracion(
        firmar(identidad::TipoDeclaracion::admin, r.admin(admin, {1, 2}, {1, 3}), r.raiz), T));
  }
  void gestionar() {
    auto p = r.politica();
    p.ajustes = proto::Ajustes{};
    p.ajustes->gestionada = true;
    ASSERT_TRUE(*estado.aplicar_declaracion(firmar(identidad::TipoDeclaracion::politica, p, r.raiz), T));
  }
  void guardar_estado() { ASSERT_TRUE(windows::guardar_archivo(c.estado, estado.codificar(), true).ok()); }
  void poner_admin(const Llaves& l) {
    ASSERT_TRUE(windows::guardar_archivo(c.admin, bytes("no se abre"), false).ok());
    ASSERT_TRUE(windows::guardar_archivo(fs::path(c.admin).replace_extension("pub"),
                                bytes(identidad::id_completo(l.publica) + "\n"), false).ok());
  }

  tavro::pruebas::CarpetaTemporal tmp;
  CarpetaDeDatos c = CarpetaDeDatos::con_directorio(tmp.ruta());
  RedDePrueba r;
  Llaves admin = llaves(2);
  identidad::EstadoRed estado = r.vacio();
};

TEST_F(Alcance, RaizAdminONada) {
  EXPECT_EQ(alcance_admin_propio(c, estado, T).autoridad, Autoridad::ninguna);
  // admin.llave sin admin.pub: ninguna.
  ASSERT_TRUE(windows::guardar_archivo(c.admin, bytes("x"), false).ok());
  EXPECT_EQ(alcance_admin_propio(c, estado, T).autoridad, Autoridad::ninguna);
  fs::remove(c.admin);
  poner_admin(admin);
  const auto delegada = alcance_admin_propio(c, estado, T);
  EXPECT_EQ(delegada.autoridad, Autoridad::delegada);
  EXPECT_EQ(delegada.etiquetas, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(delegada.acciones, (std::vector<std::int32_t>{1, 3}));
  // Vencida la delegación (más de 300 s), ya no cuenta.
  EXPECT_EQ(alcance_admin_propio(c, estado, T + 86400 * 365 + 301).autoridad, Autoridad::ninguna);
  // raiz.llave cuenta aunque no se pueda abrir; un enlace no.
  fs::create_symlink(c.admin, c.raiz);
  EXPECT_EQ(alcance_admin_propio(c, estado, T).autoridad, Autoridad::delegada);
  fs::remove(c.raiz);
  ASSERT_TRUE(windows::guardar_archivo(c.raiz, bytes("basura"), false).ok());
  EXPECT_EQ(alcance_admin_propio(c, estado, T).autoridad, Autoridad::raiz);
}

TEST_F(Alcance, RedGestionadaCodigo7SinLlaveDeAdministracion) {
  gestionar();
  guardar_estado();
  auto e = comprobar_red_gestionada(c, T);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().texto(),
            "la red «casa» la gestiona su administrador: este equipo no puede salir de ella, cambiar de red, unirse "
            "a otra ni crear una (si debe dejarla, que el administrador lo revoque)");
  EXPECT_EQ(estado_de_salida(e.error(), true), 7u);
  // Un administrador de otra red no cuenta; uno de esta, sí.
  poner_admin(llaves(9));
  EXPECT_FALSE(comprobar_red_gestionada(c, T).ok());
  fs::remove(c.admin);
  fs::remove(fs::path(c.admin).replace_extension("pub"));
  poner_admin(admin);
  EXPECT_TRUE(comprobar_red_gestionada(c, T).ok());
  // Quien tiene la raíz, también.
  fs::remove(c.admin);
  ASSERT_TRUE(windows::guardar_archivo(c.raiz, bytes("x"), false).ok());
  EXPECT_TRUE(comprobar_red_gestionada(c, T).ok());
}

TEST_F(Alcance, RedGestionadaSinDocumentoDaInterrogacion) {
  estado = r.vacio();
  gestionar();
  guardar_estado();
  auto e = comprobar_red_gestionada(c, T);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().texto().rfind("la red «?» la gestiona su administrador", 0), 0u) << e.error().texto();
}

TEST_F(Alcance, CasosQuePasanOFallanAntes) {
  // Sin red activa, sin estado, sin gestión: nada lo impide.
  auto sin_red = CarpetaDeDatos::con_directorio(tmp.ruta());
  EXPECT_TRUE(comprobar_red_gestionada(sin_red, T).ok());
  EXPECT_TRUE(comprobar_red_gestionada(c, T).ok());
  guardar_estado();
  EXPECT_TRUE(comprobar_red_gestionada(c, T).ok());
  // Un estado ilegible se devuelve.
  fs::remove(c.estado);
  ASSERT_TRUE(windows::guardar_archivo(c.estado, bytes("\xff"), true).ok());
  auto roto = comprobar_red_gestionada(c, T);
  ASSERT_FALSE(roto.ok());
  EXPECT_EQ(roto.error().externo().texto, "estado inválido en " + texto_de_ruta(c.estado));
  // La marca de red activa que este usuario no puede leer: código 6 para
  // quien no es administrador.
  c.activa_ilegible = true;
  auto ilegible = comprobar_red_gestionada(c, T);
  ASSERT_FALSE(ilegible.ok());
  EXPECT_EQ(ilegible.error().externo().texto, "no se pudo leer " + texto_de_ruta(tmp.ruta()));
  EXPECT_EQ(estado_de_salida(ilegible.error(), false), 6u);
}

}  // namespace
}  // namespace tavro::redes
