// El registro de cuadros de la ventana: su cabecera, una línea por cuadro con
// las fases sumadas desde el anterior y lo que dijo la presentación, y que
// apagado (sin ruta o con una ruta que no se puede crear) no escriba nada.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "telar/registro.hpp"
#include "telar/registro_de_cuadros.hpp"

namespace telar {
namespace {

namespace fs = std::filesystem;
using Fase = RegistroDeCuadros::Fase;

fs::path ruta_nueva() {
  std::random_device azar;
  return fs::temp_directory_path() / ("telar-cuadros-" + std::to_string(azar()) + std::to_string(azar()));
}

std::vector<std::string> lineas_de(const fs::path& p) {
  std::ifstream f(p);
  std::vector<std::string> v;
  for (std::string l; std::getline(f, l);) v.push_back(l);
  return v;
}

// Ocupa el hilo hasta que el reloj monótono haya avanzado `d`: un trabajo
// que dura al menos eso, sin dormir.
void ocupar(std::chrono::microseconds d) {
  const auto fin = RegistroDeCuadros::Reloj::now() + d;
  while (RegistroDeCuadros::Reloj::now() < fin) {
  }
}

struct Campos {
  std::uint64_t cuadro = 0;
  double ms = 0;
  long long maquetacion = 0, dibujo = 0, presentacion = 0;
  int mostrado = 0;
  unsigned rectangulos = 0;
  double area = 0;
};

Campos campos(const std::string& l) {
  std::istringstream s(l);
  Campos c;
  s >> c.cuadro >> c.ms >> c.maquetacion >> c.dibujo >> c.presentacion >> c.mostrado >> c.rectangulos >> c.area;
  EXPECT_TRUE(s && s.peek() == std::char_traits<char>::eof()) << l;
  return c;
}

TEST(RegistroDeCuadros, UnaLineaPorCuadroConLasFasesDesdeElAnterior) {
  const fs::path p = ruta_nueva();
  const auto antes = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  {
    RegistroDeCuadros r(p.string());
    ASSERT_TRUE(r.activo());
    // Dos trabajos de la misma fase se suman; medir devuelve lo del trabajo.
    EXPECT_EQ(r.medir(Fase::Maquetacion, [] {
      ocupar(std::chrono::microseconds(2000));
      return 7;
    }),
              7);
    r.medir(Fase::Maquetacion, [] { ocupar(std::chrono::microseconds(2000)); });
    r.medir(Fase::Presentacion, [] { ocupar(std::chrono::microseconds(3000)); });
    r.cuadro(1, {1234.0f, 2, true});
    // Sin nada medido: fases a cero, y un cuadro que no se copió.
    r.cuadro(2, {});
    // Cada línea está en el archivo en cuanto se escribe.
    const auto hasta_ahora = lineas_de(p);
    ASSERT_EQ(hasta_ahora.size(), 4u);
  }
  const auto l = lineas_de(p);
  ASSERT_EQ(l.size(), 4u);
  // El origen es el arranque del proceso: antes de esta prueba.
  ASSERT_EQ(l[0].rfind("# telar cuadros: origen ", 0), 0u) << l[0];
  const long long origen = std::stoll(l[0].substr(std::string("# telar cuadros: origen ").size()));
  EXPECT_GT(origen, 0);
  EXPECT_LE(origen, antes);
  EXPECT_EQ(l[1], "# cuadro ms maquetacion_us dibujo_us presentacion_us mostrado rectangulos area");

  const Campos a = campos(l[2]), b = campos(l[3]);
  EXPECT_EQ(a.cuadro, 1u);
  EXPECT_GE(a.maquetacion, 4000);
  EXPECT_EQ(a.dibujo, 0);
  EXPECT_GE(a.presentacion, 3000);
  EXPECT_EQ(a.mostrado, 1);
  EXPECT_EQ(a.rectangulos, 2u);
  EXPECT_EQ(a.area, 1234);
  EXPECT_EQ(b.cuadro, 2u);
  EXPECT_EQ(b.maquetacion, 0);
  EXPECT_EQ(b.dibujo, 0);
  EXPECT_EQ(b.presentacion, 0);
  EXPECT_EQ(b.mostrado, 0);
  EXPECT_EQ(b.area, 0);
  // Los milisegundos cuentan desde el arranque y no retroceden.
  EXPECT_GE(a.ms, 7);
  EXPECT_GE(b.ms, a.ms);
  fs::remove(p);
}

TEST(RegistroDeCuadros, ApagadoNoEscribeNada) {
  std::vector<std::string> avisos;
  auto anterior = fijar_registro([&](std::string_view l) { avisos.emplace_back(l); });
  {
    RegistroDeCuadros sin_ruta("");
    EXPECT_FALSE(sin_ruta.activo());
    int veces = 0;
    EXPECT_EQ(sin_ruta.medir(Fase::Dibujo, [&] { return ++veces; }), 1);
    sin_ruta.cuadro(1, {10, 1, true});
    EXPECT_TRUE(avisos.empty());

    // Una carpeta no se puede abrir como archivo: un aviso y apagado.
    const fs::path carpeta = ruta_nueva();
    fs::create_directory(carpeta);
    RegistroDeCuadros roto(carpeta.string());
    EXPECT_FALSE(roto.activo());
    roto.cuadro(1, {10, 1, true});
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0].rfind("no se pudo crear el registro de cuadros " + carpeta.string() + ": ", 0), 0u)
        << avisos[0];
    EXPECT_TRUE(fs::is_empty(carpeta));
    fs::remove(carpeta);
  }
  fijar_registro(std::move(anterior));
}

}  // namespace
}  // namespace telar
