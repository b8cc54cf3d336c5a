// Lo que depende del sistema: la zona del equipo, los permisos del archivo
// nuevo, los enlaces y varios procesos a la vez.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <sstream>
#include <string>

#include "auditoria/auditoria.hpp"
#include "registro/pruebas/carpeta_temporal.hpp"
#include "registro/pruebas/procesos.hpp"
#include "tavro_pruebas/reloj_de_pared.hpp"

namespace tavro::auditoria {
namespace {

namespace fs = std::filesystem;

TEST(AuditoriaEnLinux, HoraLegibleConLaZonaDelEquipo) {
  if (!fs::exists("/usr/share/zoneinfo/Europe/Madrid")) GTEST_SKIP() << "sin tzdata";
  ::setenv("TZ", "Europe/Madrid", 1);
  ::tzset();
  // Invierno +01:00 y verano +02:00, con el mismo texto de origen en otro desfase.
  EXPECT_EQ(hora_legible("2026-01-15T12:00:00+00:00"), "2026-01-15 13:00:00");
  EXPECT_EQ(hora_legible("2026-07-01T14:07:09+02:00"), "2026-07-01 14:07:09");
  EXPECT_EQ(hora_legible("2026-07-01T09:07:09-03:00"), "2026-07-01 14:07:09");
  // La línea escrita con el reloj del sistema lleva el desfase de ese momento.
  const std::string linea = linea_de_auditoria(reloj_de_pared().ahora(), "x");
  EXPECT_TRUE(linea.substr(19, 6) == "+01:00" || linea.substr(19, 6) == "+02:00") << linea;
  ::unsetenv("TZ");
  ::tzset();
}

TEST(AuditoriaEnLinux, ArchivoPrivadoQueNoSigueEnlaces) {
  registro::pruebas::CarpetaTemporal carpeta;
  const auto ruta = carpeta / "auditoria";
  anotar(ruta, "primero");
  EXPECT_EQ(fs::status(ruta).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Un enlace puesto en su lugar no se sigue: el destino queda intacto.
  const auto ajeno = carpeta / "ajeno";
  registro::pruebas::escribir_archivo(ajeno, "");
  const auto enlace = carpeta / "enlace";
  fs::create_symlink(ajeno, enlace);
  anotar(enlace, "no debe llegar");
  EXPECT_EQ(registro::pruebas::leer_todo(ajeno), "");
}

TEST(AuditoriaEnLinux, DosProcesosALaVezDanLineasEnteras) {
  registro::pruebas::CarpetaTemporal carpeta;
  const auto ruta = carpeta / "auditoria";
  constexpr int EVENTOS = 1500;
  const int bien = registro::pruebas::en_hijos_a_la_vez(2, [&](int i) {
    const std::string relleno(300 + 100 * i, static_cast<char>('p' + i));
    for (int n = 0; n < EVENTOS; ++n) anotar(ruta, std::to_string(i) + "-" + std::to_string(n) + " " + relleno);
    return 0;
  });
  ASSERT_EQ(bien, 2);
  const auto entradas = leer_auditoria(ruta);
  ASSERT_TRUE(entradas.ok());
  ASSERT_EQ(entradas->size(), 2u * EVENTOS);
  std::set<std::string> vistos;
  for (const auto& e : *entradas) {
    ASSERT_EQ(e.fecha.size(), 25u) << e.fecha;
    const auto blanco = e.evento.find(' ');
    ASSERT_NE(blanco, std::string::npos) << e.evento;
    const int i = e.evento[0] - '0';
    ASSERT_TRUE(i == 0 || i == 1) << e.evento;
    EXPECT_EQ(e.evento.substr(blanco + 1), std::string(300 + 100 * i, static_cast<char>('p' + i)));
    vistos.insert(e.evento.substr(0, blanco));
  }
  EXPECT_EQ(vistos.size(), 2u * EVENTOS);
}

}  // namespace
}  // namespace tavro::auditoria
