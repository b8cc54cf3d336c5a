/*
 * Checks the walk over redes, the sorted listing built on it and the search by root key. The
 * fixture writes encoded states into named folders of a temporary directory, and the tests compare
 * what comes back; one test goes through elegir_carpeta and guardar_red instead of writing the
 * state directly. Where a test passes the fixed instant T, its result doesn't depend on the clock.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "identidad/pruebas/red_de_prueba.hpp"
#include "redes/carpeta.hpp"
#include "redes/guardar_red.hpp"
#include "redes/listado.hpp"
#include "redes/pruebas/utiles.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"
#include "tavro_windows/escritura.hpp"

namespace tavro::redes {
namespace {

namespace fs = std::filesystem;
using identidad::prueba::RedDePrueba;
using identidad::prueba::T;

class Listado : public ::testing::Test {
 protected:
  fs::path red(const std::string& carpeta) const { return tmp.ruta() / "redes" / carpeta; }
  // Una red con su estado escrito como lo escribe el programa.
  void guardar(const std::string& carpeta, const identidad::EstadoRed& estado) {
    const auto bytes = estado.codificar();
    ASSERT_TRUE(windows::guardar_archivo(red(carpeta) / "estado", bytes, true).ok());
  }
  // Marks entries without a state, so one comparison covers both the order and which states could
  // be read.
  std::vector<std::string> carpetas(const std::vector<EntradaRed>& entradas) {
    std::vector<std::string> r;
    for (const auto& e : entradas) r.push_back(e.carpeta + (e.estado ? "" : " (sin estado)"));
    return r;
  }

  tavro::pruebas::CarpetaTemporal tmp;
  CarpetaDeDatos c = CarpetaDeDatos::con_directorio(tmp.ruta());
  RedDePrueba casa;
  // Has a different root key from casa, so a search can tell the two networks apart.
  RedDePrueba oficina{identidad::prueba::llaves(200)};
};

TEST_F(Listado, SinCarpetaDeRedesNoHayNada) { EXPECT_TRUE(listar(c, T).empty()); }

TEST_F(Listado, OrdenNombresInvalidosYEstadosIlegibles) {
  for (const auto& n : {"b", "a-2", "a"}) guardar(n, casa.vacio());
  // Nombres que no son de carpeta de red: no se listan.
  for (const std::string& n : {std::string("Casa"), std::string("-x"), std::string("x-"), std::string(64, 'a'),
                              std::string("caf\xc3\xa9"), std::string("\xff")})
    fs::create_directories(red(n));
  // Válidos sin estado legible: sin archivo, con un estado que no es un
  // `Estado`, de otro dueño, legible por otros y un enlace.
  fs::create_directories(red("falta"));
  ASSERT_TRUE(windows::guardar_archivo(red("roto") / "estado", pruebas::bytes("\xff\xff"), true).ok());
  guardar("ajeno", casa.vacio());
  // Giving the file to another user needs privilege, normally root; without it the assertion ends
  // the test here.
  ASSERT_EQ(::chown((red("ajeno") / "estado").c_str(), 12345, 12345), 0);
  guardar("abierto", casa.vacio());
  fs::permissions(red("abierto") / "estado", fs::perms::others_read, fs::perm_options::add);
  fs::create_directories(red("enlace"));
  // The target is readable in its own folder, so the missing state is due to the link itself.
  fs::create_symlink(red("a") / "estado", red("enlace") / "estado");
  // El tipo de la entrada no se mira: un archivo con nombre válido se lista.
  ASSERT_TRUE(windows::guardar_archivo(red("suelto"), pruebas::bytes("x"), false).ok());

  const auto entradas = listar(c, T);
  // The order goes by bytes, whatever order the directory gives: the hyphen (0x2d) sorts before
  // letters, so a-2 precedes abierto.
  EXPECT_EQ(carpetas(entradas),
            (std::vector<std::string>{"a", "a-2", "abierto (sin estado)", "ajeno (sin estado)", "b",
                                      "enlace (sin estado)", "falta (sin estado)", "roto (sin estado)",
                                      "suelto (sin estado)"}));
  ASSERT_TRUE(entradas[0].estado.has_value());
  EXPECT_EQ(entradas[0].estado->raiz(), casa.raiz.publica);
}

TEST_F(Listado, SiguienteRedDaUnaEntradaPorPaso) {
  guardar("casa", casa.vacio());
  RecorridoRedes recorrido(c, T);
  auto primera = siguiente_red(recorrido);
  ASSERT_TRUE(primera.has_value());
  EXPECT_EQ(primera->carpeta, "casa");
  EXPECT_FALSE(siguiente_red(recorrido).has_value());
  // The walk stays at its end, so asking again is allowed and still gives nothing.
  EXPECT_FALSE(siguiente_red(recorrido).has_value());
}

TEST_F(Listado, BuscarPorRaizDaLaPrimeraDelListado) {
  fs::create_directories(red("a"));  // sin estado: nunca coincide
  // Writing casa-2 first makes no difference: the search goes through the sorted listing, where
  // casa, being a prefix, comes before it.
  guardar("casa-2", casa.vacio());
  guardar("casa", casa.vacio());
  guardar("oficina", oficina.vacio());
  EXPECT_EQ(buscar_por_raiz(c, casa.raiz.publica), "casa");
  EXPECT_EQ(buscar_por_raiz(c, oficina.raiz.publica), "oficina");
  EXPECT_EQ(buscar_por_raiz(c, identidad::prueba::llaves(300).publica), std::nullopt);
}

TEST_F(Listado, UnaRedGuardadaSeEncuentraPorSuRaiz) {
  ASSERT_TRUE(windows::guardar_archivo(tmp.ruta() / "llave", pruebas::bytes(std::string(32, 'k')), false).ok());
  auto estado = casa.vacio();
  ASSERT_TRUE(estado.aplicar_declaracion(casa.doc(), T).ok());
  ASSERT_TRUE(elegir_carpeta(c, estado.documento()->nombre).ok());
  ASSERT_TRUE(guardar_red(c, estado).ok());
  EXPECT_EQ(buscar_por_raiz(c, casa.raiz.publica), "casa");
  // This overload reads the state with the current time instead of T, and the encoding must still
  // match what was saved.
  const auto entradas = listar(c);
  ASSERT_EQ(entradas.size(), 1u);
  ASSERT_TRUE(entradas[0].estado.has_value());
  EXPECT_EQ(entradas[0].estado->codificar(), estado.codificar());
}

}  // namespace
}  // namespace tavro::redes
