// Los archivos del día: marca de orden de bytes, cambio de día con un reloj
// inyectado, el tope diario con su único aviso y el registro del proceso.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registro/archivo.hpp"
#include "registro/formato.hpp"
#include "registro/pruebas/aislado.hpp"
#include "registro/pruebas/carpeta_temporal.hpp"
#include "tavro_pruebas/reloj_de_pared.hpp"
#include "registro/retencion.hpp"

namespace tavro::registro {
namespace {

using pruebas::leer_todo;
using std::chrono::year_month_day;
namespace ch = std::chrono;

constexpr std::string_view BOM = "\xEF\xBB\xBF";

year_month_day fecha(int a, unsigned m, unsigned d) { return ch::year{a} / ch::month{m} / ch::day{d}; }

class ArchivoDelDia : public ::testing::Test {
 protected:
  ArchivoDelDia() { reloj.poner(2026, 3, 5, 10); }

  std::unique_ptr<ArchivoRegistro> abrir() {
    auto a = ArchivoRegistro::abrir(carpeta.ruta(), reloj, [this](std::string_view t) { avisos.emplace_back(t); });
    EXPECT_TRUE(a.ok()) << (a.ok() ? "" : a.error().texto());
    return a.ok() ? std::move(a).valor() : nullptr;
  }
  std::filesystem::path dia(int a, unsigned m, unsigned d) const { return carpeta / nombre_de_dia(fecha(a, m, d)); }

  pruebas::CarpetaTemporal carpeta;
  tavro::pruebas::RelojDeParedDePrueba reloj;
  std::vector<std::string> avisos;
};

TEST_F(ArchivoDelDia, MarcaDeOrdenAlCrearOAlEncontrarloVacio) {
  // Nuevo: empieza por la marca. Vacío: también. Con contenido: no se repite.
  pruebas::escribir_archivo(dia(2026, 3, 6), "");
  pruebas::escribir_archivo(dia(2026, 3, 7), "ya había\n");
  auto a = abrir();
  a->escribir("uno\n");
  EXPECT_EQ(leer_todo(dia(2026, 3, 5)), std::string(BOM) + "uno\n");
  reloj.poner(2026, 3, 6);
  a->escribir("dos\n");
  EXPECT_EQ(leer_todo(dia(2026, 3, 6)), std::string(BOM) + "dos\n");
  reloj.poner(2026, 3, 7);
  a->escribir("tres\n");
  EXPECT_EQ(leer_todo(dia(2026, 3, 7)), "ya había\ntres\n");
  // Un segundo proceso que abre el mismo día no añade otra marca.
  reloj.poner(2026, 3, 5);
  auto b = abrir();
  b->escribir("cuatro\n");
  EXPECT_EQ(leer_todo(dia(2026, 3, 5)), std::string(BOM) + "uno\ncuatro\n");
  EXPECT_TRUE(avisos.empty());
}

TEST_F(ArchivoDelDia, CambioDeDiaConElRelojInyectado) {
  auto a = abrir();
  a->escribir("antes de medianoche\n");
  reloj.poner(2026, 3, 5, 23, 59, 59, 999);
  a->escribir("aún hoy\n");
  reloj.avanzar_ms(1);
  a->escribir("mañana\n");
  // Hacia atrás también se reabre: el reloj manda.
  reloj.poner(2026, 3, 5, 8);
  a->escribir("el reloj volvió\n");
  EXPECT_EQ(leer_todo(dia(2026, 3, 5)), std::string(BOM) + "antes de medianoche\naún hoy\nel reloj volvió\n");
  EXPECT_EQ(leer_todo(dia(2026, 3, 6)), std::string(BOM) + "mañana\n");
}

TEST_F(ArchivoDelDia, ElCambioDeDiaBarreLosViejos) {
  // Un archivo por día, como deja un servicio que no se para.
  for (unsigned d = 1; d <= 28; ++d) pruebas::escribir_archivo(dia(2026, 2, d), "x\n");
  for (unsigned d = 1; d <= 4; ++d) pruebas::escribir_archivo(dia(2026, 3, d), "x\n");
  auto a = abrir();  // 2026-03-05: se guardan desde el 20 de febrero
  EXPECT_FALSE(std::filesystem::exists(dia(2026, 2, 19)));
  EXPECT_TRUE(std::filesystem::exists(dia(2026, 2, 20)));
  reloj.poner(2026, 3, 6);
  EXPECT_TRUE(std::filesystem::exists(dia(2026, 2, 20)));  // nada cambia hasta que se escribe
  a->escribir("hoy\n");
  EXPECT_FALSE(std::filesystem::exists(dia(2026, 2, 20)));
  EXPECT_TRUE(std::filesystem::exists(dia(2026, 2, 21)));
}

std::string cola(const std::filesystem::path& p, std::size_t n) {
  const std::string todo = leer_todo(p);
  return todo.substr(todo.size() > n ? todo.size() - n : 0);
}

TEST_F(ArchivoDelDia, TopeDiarioConUnSoloAviso) {
  // El archivo ya tiene tamaño: la cuenta empieza ahí. La línea que deja la
  // cuenta justo en el tope entra; la siguiente que lo pasaría se cambia por el
  // aviso, y después no entra nada más ese día, ni siquiera lo corto.
  const auto ruta = dia(2026, 3, 5);
  pruebas::escribir_archivo(ruta, "previo\n");
  std::filesystem::resize_file(ruta, TOPE_DIARIO - 105);
  auto a = abrir();
  const std::string cien(99, 'c');
  a->escribir(cien + "\n");
  a->escribir("tope\n");
  EXPECT_EQ(std::filesystem::file_size(ruta), TOPE_DIARIO);
  reloj.poner(2026, 3, 5, 18, 30, 1, 5);
  a->escribir("x\n");
  a->escribir("y\n");
  a->escribir(cien + "\n");
  const std::string aviso =
      "2026-03-05T18:30:01.005+01:00 orden WARN tavro::registro: el registro de hoy llegó a 20 MB: lo que falte del "
      "día no se guarda\n";
  EXPECT_EQ(std::filesystem::file_size(ruta), TOPE_DIARIO + aviso.size());
  EXPECT_EQ(cola(ruta, 105 + aviso.size()), cien + "\ntope\n" + aviso);
  // Al día siguiente se escribe otra vez.
  reloj.poner(2026, 3, 6);
  a->escribir("nuevo día\n");
  EXPECT_EQ(leer_todo(dia(2026, 3, 6)), std::string(BOM) + "nuevo día\n");
  EXPECT_TRUE(avisos.empty());
}

TEST_F(ArchivoDelDia, LlenoAlAbrirloNoAvisaYDescarta) {
  const auto ruta = dia(2026, 3, 5);
  pruebas::escribir_archivo(ruta, "previo\n");
  std::filesystem::resize_file(ruta, TOPE_DIARIO);
  auto a = abrir();
  a->escribir("x\n");
  EXPECT_EQ(std::filesystem::file_size(ruta), TOPE_DIARIO);
}

TEST_F(ArchivoDelDia, UnDiaQueNoSeAbreSeAvisaUnaVezYSeDescarta) {
  auto a = abrir();
  std::filesystem::create_directory(dia(2026, 3, 6));
  reloj.poner(2026, 3, 6);
  a->escribir("perdida\n");
  a->escribir("también\n");
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_TRUE(avisos[0].starts_with("tavro: no se pudo abrir el registro de hoy: no se pudo abrir " +
                                    dia(2026, 3, 6).string() + ": "))
      << avisos[0];
  EXPECT_TRUE(avisos[0].ends_with("\n"));
  reloj.poner(2026, 3, 7);
  a->escribir("otra vez\n");
  EXPECT_EQ(leer_todo(dia(2026, 3, 7)), std::string(BOM) + "otra vez\n");
  EXPECT_EQ(avisos.size(), 1u);
}

TEST_F(ArchivoDelDia, NoSigueUnEnlaceEnLugarDelArchivo) {
  const auto destino = carpeta / "ajeno";
  pruebas::escribir_archivo(destino, "");
  std::error_code ec;
  std::filesystem::create_symlink(destino, dia(2026, 3, 5), ec);
  if (ec) GTEST_SKIP() << "sin enlaces simbólicos en este sistema: " << ec.message();
  auto a = ArchivoRegistro::abrir(carpeta.ruta(), reloj, [](std::string_view) {});
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().texto(), "no se pudo abrir " + dia(2026, 3, 5).string() + ": " + dia(2026, 3, 5).string() +
                                   " es un enlace");
  EXPECT_EQ(leer_todo(destino), "");
}

TEST(RegistroDelProceso, AnotarNoHaceNadaAntesDePrepararYDespuesVaAlArchivo) {
  pruebas::CarpetaTemporal carpeta;
  const auto sub = carpeta / "a" / "b";
  pruebas::en_proceso_nuevo([&]() -> std::string {
    anotar(NivelRegistro::info, "tavro::orden", "perdida");
    if (preparado()) return "preparado sin preparar";
    if (auto r = preparar(sub); !r) return r.error().texto();
    // Anotar no pasa por filtro alguno: no hay capas instaladas en este proceso.
    anotar(NivelRegistro::traza, "tavro::orden", "«red crear»: empieza\n");
    std::vector<std::filesystem::path> dias;
    for (const auto& e : std::filesystem::directory_iterator(sub)) dias.push_back(e.path());
    if (dias.size() != 1) return "archivos del día: " + std::to_string(dias.size());
    const std::string texto = leer_todo(dias[0]);
    if (!texto.starts_with(BOM) || !texto.ends_with(" orden TRACE tavro::orden: «red crear»: empieza\n") ||
        texto.find("perdida") != std::string::npos)
      return "contenido: " + texto;
    // Un segundo `preparar` va bien pero no sustituye al primero.
    if (auto r = preparar(carpeta / "otra"); !r) return r.error().texto();
    anotar(NivelRegistro::info, "tavro::orden", "segunda");
    if (leer_todo(dias[0]).find("segunda") == std::string::npos) return "la segunda no fue al primero";
    return {};
  });
}

TEST(RegistroDelProceso, PrepararFallaSiLaCarpetaNoSePuedeCrear) {
  pruebas::CarpetaTemporal carpeta;
  pruebas::escribir_archivo(carpeta / "archivo", "x");
  const auto r = preparar(carpeta / "archivo" / "registro");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().texto().starts_with("no se pudo crear " + (carpeta / "archivo" / "registro").string() + ": "));
}

}  // namespace
}  // namespace tavro::registro
