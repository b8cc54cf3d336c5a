// La línea del registro: campos, recorte, LF, hora con desfase, y su lectura.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "registro/campos.hpp"
#include "registro/formato.hpp"
#include "registro/linea.hpp"
#include "tavro_pruebas/reloj_de_pared.hpp"

namespace tavro::registro {
namespace {

using N = NivelRegistro;
using C = ClaseDeProceso;

std::string mensaje_con(std::string_view m, std::vector<Campo> campos) {
  std::string s;
  componer_mensaje(s, m, campos);
  return s;
}

TEST(Linea, CamposEnOrdenDeclaradoEnSuForma) {
  const std::optional<std::string> sin_ipv4;
  const std::optional<std::string> con_ipv4 = "100.64.0.7";
  const std::string m = mensaje_con("tavro en marcha", {campo("nombre", std::string("portátil")),
                                                       campo_dep("ipv4", sin_ipv4), campo_dep("otra", con_ipv4),
                                                       campo("memoria_kib", 1234u), campo_dep("texto", "di \"hola\"\n"),
                                                       campo_dep("lista", std::vector<int>{1, 2}),
                                                       campo_dep("activo", true)});
  EXPECT_EQ(formatear_linea_sin_hora(C::monitor, N::info, "tavro::tunel::monitor", m),
            "monitor INFO tavro::tunel::monitor: tavro en marcha nombre=portátil ipv4=None "
            "otra=Some(\"100.64.0.7\") memoria_kib=1234 texto=\"di \\\"hola\\\"\\n\" lista=[1, 2] activo=true\n");
}

// La forma de depuración de un texto ajeno no deja ningún control a la vista
// de un terminal: tampoco los C1 (antes pasaban) ni los bytes sueltos.
TEST(Linea, DepurarTextoEscapaC0DelYC1) {
  struct Caso {
    std::string entrada, esperado;
  };
  const Caso casos[] = {
      {"tun0", "\"tun0\""},
      {"a\"b\\c\n\r\t", "\"a\\\"b\\\\c\\n\\r\\t\""},
      {std::string("x\0y", 3), "\"x\\0y\""},
      {"\x1B[31m\x7F", "\"\\u{1b}[31m\\u{7f}\""},
      {"\xC2\x9B" "2J\xC2\x80\xC2\x9F", "\"\\u{9b}2J\\u{80}\\u{9f}\""},  // C1: antes salían tal cual
      {"\x9B" "2J", "\"\xEF\xBF\xBD" "2J\""},                               // byte suelto: U+FFFD
      {"ñ\xC2\xA0€", "\"ñ\xC2\xA0€\""},                                       // lo imprimible queda
  };
  for (const auto& c : casos) EXPECT_EQ(depurar_texto(c.entrada), c.esperado) << c.entrada;
}

TEST(Linea, RecortaAlFinalYAplanaLosLF) {
  struct Caso {
    const char* mensaje;
    const char* esperado;
  };
  const Caso casos[] = {
      {"a\nb\n", "a \u23CE b"},             // el LF final se recorta antes de aplanar
      {"a\r\nb", "a\r \u23CE b"},           // el CR se queda
      {"x \t\u00A0\u3000\u2009\n", "x"},    // blanco de Unicode al final
      {"  delante", "  delante"},           // solo se recorta el final
      {"fin\xC2", "fin\xC2"},               // un byte suelto no es blanco
      {"", ""},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(formatear_linea_sin_hora(C::red, N::aviso, "tavro::tunel::red", c.mensaje),
              std::string("red WARN tavro::tunel::red: ") + c.esperado + "\n")
        << c.mensaje;
  EXPECT_EQ(aplanar_mensaje("1\n2\n"), "1 \u23CE 2 \u23CE ");
}

TEST(Linea, HoraConMilisegundosYDesfase) {
  struct Caso {
    int desfase;
    const char* hora;
  };
  const Caso casos[] = {
      {3600, "2026-03-05T14:07:09.042+01:00"},
      {0, "2026-03-05T14:07:09.042+00:00"},
      {-(3 * 3600 + 1800), "2026-03-05T14:07:09.042-03:30"},
      {5 * 3600 + 2700, "2026-03-05T14:07:09.042+05:45"},
  };
  for (const Caso& c : casos) {
    tavro::pruebas::RelojDeParedDePrueba reloj(c.desfase);
    reloj.poner(2026, 3, 5, 14, 7, 9, 42);
    EXPECT_EQ(marca_de_tiempo(reloj), c.hora);
    EXPECT_EQ(formatear_linea(marca_de_tiempo(reloj), C::orden, N::error, "tavro", "falló\n"),
              std::string(c.hora) + " orden ERROR tavro: falló\n");
  }
  // Medianoche local con desfase positivo: el día es el local, no el UTC.
  tavro::pruebas::RelojDeParedDePrueba reloj(2 * 3600);
  reloj.poner(2026, 1, 1, 0, 30);
  EXPECT_EQ(marca_de_tiempo(reloj), "2026-01-01T00:30:00.000+02:00");
}

TEST(Linea, PartirLinea) {
  struct Caso {
    const char* texto;
    std::optional<LineaPartida> esperado;
  };
  const Caso casos[] = {
      {"red WARN tavro::tunel::red: algo", LineaPartida{C::red, N::aviso, "tavro::tunel::red: algo"}},
      {"monitor TRACE ", LineaPartida{C::monitor, N::traza, ""}},
      {"orden ERROR  dos blancos", LineaPartida{C::orden, N::error, " dos blancos"}},
      {"red AVISO tavro: x", std::nullopt},   // nivel fuera de los cinco
      {"red WARN", std::nullopt},             // sin blanco tras el nivel
      {"red warn x", std::nullopt},           // byte a byte
      {" red WARN x", std::nullopt},          // primera palabra vacía
      {"servicio INFO x", std::nullopt},
      {"", std::nullopt},
  };
  for (const Caso& c : casos) {
    const auto r = partir_linea(c.texto);
    ASSERT_EQ(r.has_value(), c.esperado.has_value()) << c.texto;
    if (!r) continue;
    EXPECT_EQ(r->proceso, c.esperado->proceso) << c.texto;
    EXPECT_EQ(r->nivel, c.esperado->nivel) << c.texto;
    EXPECT_EQ(r->resto, c.esperado->resto) << c.texto;
  }
}

TEST(Linea, LaLineaSinHoraSeVuelveALeer) {
  const std::string l = formatear_linea_sin_hora(C::red, N::depuracion, "tavro::tunel::enlace", "enlace\nabierto");
  const auto r = partir_linea(std::string_view(l).substr(0, l.size() - 1));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->proceso, C::red);
  EXPECT_EQ(r->nivel, N::depuracion);
  EXPECT_EQ(r->resto, "tavro::tunel::enlace: enlace \u23CE abierto");
}

}  // namespace
}  // namespace tavro::registro

namespace tavro::registro {
namespace {

TEST(Linea, ElMonitorSellaLasLineasDelProcesoDeRed) {
  const std::string hora = "2026-03-05T14:07:09.042+01:00";
  auto s = sellar_linea_de_red("red DEBUG tavro::tunel::enlace: enlace abierto par=\"x\"", hora);
  EXPECT_EQ(s.nivel, NivelRegistro::depuracion);
  EXPECT_EQ(s.linea, hora + " red DEBUG tavro::tunel::enlace: enlace abierto par=\"x\"\n");
  // Lo que no es una línea del registro (un mensaje del sistema, p. ej.) se guarda como aviso.
  s = sellar_linea_de_red("thread panicked\n", hora);
  EXPECT_EQ(s.nivel, NivelRegistro::aviso);
  EXPECT_EQ(s.linea, hora + " red WARN tavro::salida: thread panicked\n");
}

}  // namespace
}  // namespace tavro::registro
