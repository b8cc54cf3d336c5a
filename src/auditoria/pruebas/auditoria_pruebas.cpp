// La línea de auditoría, su escritura, su hora para mostrar y su lectura.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "auditoria/auditoria.hpp"
#include "registro/capas.hpp"
#include "registro/pruebas/aislado.hpp"
#include "registro/pruebas/carpeta_temporal.hpp"
#include "tavro_pruebas/reloj_de_pared.hpp"

namespace tavro::auditoria {
namespace {

using tavro::pruebas::RelojDeParedDePrueba;

TEST(LineaDeAuditoria, SegundosEnterosDesfaseConDosPuntosYLFComoBlanco) {
  struct Caso {
    int desfase;
    const char* texto;
    const char* linea;
  };
  // The sign covers hours and minutes together: -(3 * 3600 + 1800) is -12600 seconds and prints as
  // -03:30. Each LF in the text turns into one blank, so "uno\ndos\n" keeps a trailing blank
  // before the LF that ends the line, while CR and repeated blanks pass through. An empty text
  // still leaves the blank after the offset.
  const Caso casos[] = {
      {3600, "red creada", "2026-03-05T14:07:09+01:00 red creada\n"},
      {0, "sin Z", "2026-03-05T14:07:09+00:00 sin Z\n"},
      {-(3 * 3600 + 1800), "uno\ndos\n", "2026-03-05T14:07:09-03:30 uno dos \n"},
      {7200, "", "2026-03-05T14:07:09+02:00 \n"},
      {3600, "  con CR\r y blancos  ", "2026-03-05T14:07:09+01:00   con CR\r y blancos  \n"},
  };
  for (const Caso& c : casos) {
    tavro::pruebas::RelojDeParedDePrueba reloj(c.desfase);
    reloj.poner(2026, 3, 5, 14, 7, 9, 999);  // los milisegundos no salen
    EXPECT_EQ(linea_de_auditoria(reloj.ahora(), c.texto), c.linea);
  }
}

TEST(LineaDeAuditoria, AnotarAnadeUnaLineaPorEventoSinMarcaDeOrden) {
  registro::pruebas::CarpetaTemporal carpeta;
  const auto ruta = carpeta / "auditoria";
  tavro::pruebas::RelojDeParedDePrueba reloj(3600);
  reloj.poner(2026, 3, 5, 14, 7, 9);
  anotar(ruta, "equipo «portátil» certificado", reloj);
  // 61 seconds carry into the minute: 14:07:09 becomes 14:08:10 in the second line.
  reloj.avanzar_ms(61'000);
  anotar(ruta, "invitación\ncancelada", reloj);
  // Comparing the whole file shows that the second call appends rather than replaces, and that an
  // LF inside an event can't split its entry in two.
  EXPECT_EQ(registro::pruebas::leer_todo(ruta),
            "2026-03-05T14:07:09+01:00 equipo «portátil» certificado\n"
            "2026-03-05T14:08:10+01:00 invitación cancelada\n");
}

TEST(HoraLegible, ConvierteAlaHoraLocalDelInstante) {
  tavro::pruebas::RelojDeParedDePrueba reloj(3600);
  struct Caso {
    const char* entrada;
    const char* salida;
  };
  // The clock's offset is +01:00, so each readable entry goes through UTC and gains one hour:
  // 14:07:09+02:00 is 12:07:09 UTC and shows as 13:07:09. Offsets without a colon, a dot with no
  // digits, impossible dates and trailing text all come back unchanged.
  const Caso casos[] = {
      {"2026-03-05T14:07:09+01:00", "2026-03-05 14:07:09"},
      {"2026-07-01T14:07:09+02:00", "2026-07-01 13:07:09"},    // otro desfase
      {"2026-03-05T13:07:09Z", "2026-03-05 14:07:09"},
      {"2026-03-05t13:07:09.987z", "2026-03-05 14:07:09"},     // fracción, minúsculas
      {"2026-12-31T23:30:00-01:00", "2027-01-01 01:30:00"},    // cruza el año
      {"2028-02-28T23:59:59+00:00", "2028-02-29 00:59:59"},    // bisiesto
      // Lo que no es RFC 3339 con desfase se muestra igual.
      {"", ""},
      {"ayer", "ayer"},
      {"2026-03-05T14:07:09", "2026-03-05T14:07:09"},
      {"2026-02-30T14:07:09+01:00", "2026-02-30T14:07:09+01:00"},
      {"2026-03-05T24:00:00+01:00", "2026-03-05T24:00:00+01:00"},
      {"2026-03-05T14:07:09+0100", "2026-03-05T14:07:09+0100"},
      {"2026-03-05T14:07:09.+01:00", "2026-03-05T14:07:09.+01:00"},
      {"2026-03-05T14:07:09+01:00 resto", "2026-03-05T14:07:09+01:00 resto"},
  };
  for (const Caso& c : casos) EXPECT_EQ(hora_legible(c.entrada, reloj), c.salida) << c.entrada;
  // Solo la hora del día: la misma lectura, y lo que no se lee sigue igual.
  EXPECT_EQ(hora_del_dia("2026-12-31T23:30:00-01:00", reloj), "01:30:00");
  // The fraction is cut, not rounded: 09.987 stays at second 09.
  EXPECT_EQ(hora_del_dia("2026-03-05T13:07:09.987Z", reloj), "14:07:09");
  EXPECT_EQ(hora_del_dia("2026-03-05T14:07:09", reloj), "2026-03-05T14:07:09");
}

TEST(LecturaDeAuditoria, PartePorElPrimerBlanco) {
  // The literals join into one text whose last line has no LF, so the final entry must come out
  // without a terminator.
  const auto e = partir_auditoria(
      "2026-03-05T14:07:09+01:00 red creada: «casa»\n"
      "sinblanco\r\n"
      " empieza por blanco\n"
      "\n"
      "2026-03-06T10:00:00+01:00 última sin LF");
  // The empty line counts as an entry too. This is an ASSERT because the indexing below needs all
  // five.
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].fecha, "2026-03-05T14:07:09+01:00");
  EXPECT_EQ(e[0].evento, "red creada: «casa»");
  // Without a blank to split on, the whole line is the event and the date stays empty; the CR
  // before the LF is dropped.
  EXPECT_EQ(e[1].fecha, "");
  EXPECT_EQ(e[1].evento, "sinblanco");
  // The first blank is at position 0, so the date is empty and the event starts right after it.
  EXPECT_EQ(e[2].fecha, "");
  EXPECT_EQ(e[2].evento, "empieza por blanco");
  EXPECT_EQ(e[3].fecha, "");
  EXPECT_EQ(e[3].evento, "");
  EXPECT_EQ(e[4].evento, "última sin LF");
}

TEST(LecturaDeAuditoria, ArchivoQueFaltaONoEsTexto) {
  registro::pruebas::CarpetaTemporal carpeta;
  // A file that doesn't exist reads as an empty list, not as an error.
  auto r = leer_auditoria(carpeta / "no-existe");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->empty());
  // The byte 0xff can't appear in valid UTF-8, and that alone makes the whole read fail, even
  // though the date is well formed.
  registro::pruebas::escribir_archivo(carpeta / "mala", "2026-03-05T14:07:09+01:00 \xff\n");
  r = leer_auditoria(carpeta / "mala");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().texto().starts_with("no se pudo leer " + (carpeta / "mala").string() + ": "));
  tavro::pruebas::RelojDeParedDePrueba reloj(0);
  reloj.poner(2026, 3, 5);
  anotar(carpeta / "buena", "uno", reloj);
  anotar(carpeta / "buena", "dos", reloj);
  r = leer_auditoria(carpeta / "buena");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->size(), 2u);
  // With only a date given, the test clock stands at 12:00:00.
  EXPECT_EQ((*r)[1].fecha, "2026-03-05T12:00:00+00:00");
  EXPECT_EQ((*r)[1].evento, "dos");
}

TEST(LineaDeAuditoria, UnFalloQuedaEnElRegistroYNoLlegaAlLlamador) {
  registro::pruebas::CarpetaTemporal carpeta;
  const auto ruta = carpeta / "auditoria";
  // A directory occupies the path, so opening it for writing fails.
  std::filesystem::create_directory(ruta);
  // The body runs in its own process because it installs a log dispatcher. It returns an empty
  // string when everything holds, and otherwise the text that explains the failure.
  registro::pruebas::en_proceso_nuevo([&]() -> std::string {
    // Static, so the sink lambda can use it without capturing anything.
    static std::vector<std::string> salida;
    registro::instalar(registro::Despachador({registro::Capa{
        registro::Filtro::analizar("tavro=info,warn").valor(), registro::ClaseDeProceso::orden, false,
        [](std::string_view l) { salida.emplace_back(l); }}}));
    anotar(ruta, "perdido");
    if (salida.size() != 1) return "líneas: " + std::to_string(salida.size());
    // Only the two ends of the line are compared; the system's error text between them is left
    // free.
    const std::string prefijo = "orden WARN tavro::auditoria: no se pudo escribir la auditoría: ";
    const std::string sufijo = " ruta=" + ruta.string() + "\n";
    if (!salida[0].starts_with(prefijo) || !salida[0].ends_with(sufijo)) return salida[0];
    return {};
  });
}

}  // namespace
}  // namespace tavro::auditoria
