/*
 * Checks the conversion of rule messages into ReglaAcceso and back, the validation of a tag
 * catalogue, and the reading and printing of versions. Small builders produce valid messages, and
 * the tables then spoil one detail per case and compare the exact error text. An empty expected
 * text means acceptance in the rule and catalogue tables, while the version table uses an empty
 * optional for rejection. Accepted rules from the table must also serialise back to the same
 * bytes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "esperado.hpp"
#include "proto/catalogo.hpp"
#include "proto/regla.hpp"
#include "proto/texto.hpp"
#include "proto/version_texto.hpp"

namespace proto {
namespace {

// A default Selector has no form chosen, which the conversion rejects, so the alternative must be
// set explicitly even though it carries no data.
Selector todos() {
  Selector s;
  s.lado.poner<TipoLado::Todos>();
  return s;
}

// poner selects the TCP alternative and gives access to it, so the ranges are moved straight into
// place. Nothing is validated here, which lets the tests build ports such as 0 or 65536.
Servicio tcp(std::vector<Rango> rangos) {
  Servicio s;
  s.tipo.poner<TipoServicio::Tcp>().rangos = std::move(rangos);
  return s;
}

// Una regla completa de todos a todos por TCP a los rangos dados.
Regla regla_tcp(std::vector<Rango> rangos) {
  // The three parts must be present for the conversion to accept the rule; the cases below reset
  // one at a time to get the «incompleta» error.
  Regla r;
  r.desde = todos();
  r.hacia = todos();
  r.servicio = tcp(std::move(rangos));
  return r;
}

TEST(ReglaAcceso, DesdeMensajeConSusFallos) {
  const std::string incompleta = "regla incompleta (¿firmada por una versión anterior a 0.1?)";
  struct Caso {
    const char* nombre;
    // Edits a valid rule in place, so a case differs from the accepted one just in what it
    // touches.
    std::function<void(Regla&)> cambio;
    std::string error;  // vacío: se acepta
  };
  // Both limits are tried from each side: 32 ranges pass and 33 fail, and port 65536 is one above
  // the largest 16-bit value. The message can hold such a port, so the conversion has to check it.
  // Tag 0 and an empty range list are accepted here, although the catalogue rejects a tag with ID
  // 0.
  const Caso casos[] = {
      {"completa", [](Regla&) {}, ""},
      {"sin desde", [](Regla& r) { r.desde.reset(); }, incompleta},
      {"sin hacia", [](Regla& r) { r.hacia.reset(); }, incompleta},
      {"sin servicio", [](Regla& r) { r.servicio.reset(); }, incompleta},
      {"lado sin forma", [](Regla& r) { r.hacia = Selector{}; }, "lado de regla de una forma desconocida"},
      {"servicio sin forma", [](Regla& r) { r.servicio = Servicio{}; }, "servicio de una forma desconocida"},
      {"llave de 31 bytes", [](Regla& r) { r.desde->lado.poner<TipoLado::Equipo>(31, 1); },
       "equipo con bytes inválidos (se esperan 32)"},
      {"etiqueta 0 pasa", [](Regla& r) { r.desde->lado.poner<TipoLado::Etiqueta>(0u); }, ""},
      {"sin rangos pasa", [](Regla& r) { r.servicio = tcp({}); }, ""},
      {"desde 0", [](Regla& r) { r.servicio = tcp({{0, 5}}); }, "puerto 0 inválido"},
      {"hasta 65536", [](Regla& r) { r.servicio = tcp({{1, 65536}}); }, "puerto 65536 inválido"},
      {"al revés", [](Regla& r) { r.servicio = tcp({{90, 80}}); }, "rango de puertos al revés: 90-80"},
      {"33 rangos", [](Regla& r) { r.servicio = tcp(std::vector<Rango>(33, Rango{1, 2})); },
       "entre 1 y 32 puertos o rangos"},
      {"32 rangos", [](Regla& r) { r.servicio = tcp(std::vector<Rango>(32, Rango{1, 2})); }, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Built anew for each case, so that one change does not leak into the next.
    Regla regla = regla_tcp({{22, 22}});
    c.cambio(regla);
    const auto r = ReglaAcceso::desde_regla(regla);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << r.error().texto();
      // Y de vuelta al mensaje: el mismo, byte a byte.
      EXPECT_EQ(r->a_regla().a_bytes(), regla.a_bytes());
    } else {
      // ASSERT stops the whole test here, before error() is read from a successful result.
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().texto(), c.error);
    }
  }
}

TEST(ReglaAcceso, ConvierteLadosYServicios) {
  Regla regla;
  regla.desde.emplace().lado.poner<TipoLado::Etiqueta>(7u);
  regla.hacia.emplace().lado.poner<TipoLado::Equipo>(32, 0xab);
  // Built through emplace because the parts of a new rule start empty. The one-port range 53-53
  // must print as «53», while 5000-5100 keeps its hyphen.
  regla.servicio.emplace().tipo.poner<TipoServicio::Udp>().rangos = {{53, 53}, {5000, 5100}};
  const auto r = ReglaAcceso::desde_regla(regla);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->desde, Extremo::de_etiqueta(7));
  Extremo::Llave llave;
  llave.fill(0xab);
  EXPECT_EQ(r->hacia, Extremo::de_equipo(llave));
  EXPECT_EQ(r->servicio.fmt(), "udp/53,5000-5100");

  Regla icmp = regla;
  // emplace replaces the copied service whole, so the UDP ranges do not survive into the ICMP one.
  icmp.servicio.emplace().tipo.poner<TipoServicio::Icmp>();
  EXPECT_EQ(ReglaAcceso::desde_regla(icmp)->servicio, ServicioRegla::icmp());
}

EtiquetaRed etiqueta(std::uint32_t id, std::string nombre) {
  EtiquetaRed e;
  e.id = id;
  e.nombre = std::move(nombre);
  return e;
}

TEST(Catalogo, Comprobar) {
  std::vector<EtiquetaRed> lleno;
  // IDs 1 to 256 with names e1 to e256: no zero and no repeats, so size is the one thing that the
  // full and overfull catalogues put to the test.
  for (std::uint32_t i = 1; i <= 256; ++i) lleno.push_back(etiqueta(i, unir("e", std::to_string(i))));
  std::vector<EtiquetaRed> demasiado = lleno;
  demasiado.push_back(etiqueta(257, "e257"));

  // Names and IDs must each be unique. The error names the later entry of the pair: with «a» as #1
  // and #3 it reports #3, and with ID 5 used twice it reports «b».
  const std::pair<std::vector<EtiquetaRed>, std::string> casos[] = {
      {{}, ""},
      {lleno, ""},
      {demasiado, "más de 256 etiquetas en el catálogo"},
      {{etiqueta(1, "a"), etiqueta(0, "b")}, "etiqueta con ID 0"},
      {{etiqueta(1, "Oficina")}, "«Oficina» no es un nombre de etiqueta válido"},
      {{etiqueta(1, std::string(33, 'a'))}, unir("«", std::string(33, 'a'), "» no es un nombre de etiqueta válido")},
      {{etiqueta(1, "a"), etiqueta(2, "b"), etiqueta(3, "a")}, "etiqueta repetida en el catálogo: «a» (#3)"},
      {{etiqueta(5, "a"), etiqueta(5, "b")}, "etiqueta repetida en el catálogo: «b» (#5)"},
  };
  for (const auto& [catalogo, error] : casos) {
    const auto r = comprobar_catalogo(catalogo);
    if (error.empty()) {
      // There is no trace in this loop, so the catalogue size is printed to tell which accepted
      // case failed.
      EXPECT_TRUE(r.ok()) << catalogo.size();
    } else {
      ASSERT_FALSE(r.ok()) << error;
      EXPECT_EQ(r.error().texto(), error);
    }
  }
}

TEST(Catalogo, NombresDeEtiquetas) {
  const std::vector<EtiquetaRed> catalogo = {etiqueta(1, "servidores")};
  const std::vector<std::uint32_t> ids = {1, 9};
  // An ID missing from the catalogue is not dropped: 9 becomes «#9», and the result keeps the
  // order of the IDs.
  EXPECT_EQ(nombres_de_etiquetas(ids, catalogo), (std::vector<std::string>{"servidores", "#9"}));
  EXPECT_TRUE(nombres_de_etiquetas({}, catalogo).empty());
}

TEST(Version, AnalizarYMostrar) {
  // Returns an optional because comprobar_analisis deduces its type from one; a plain Version
  // would not match that parameter.
  const auto v = [](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    Version r;
    r.mayor = a;
    r.menor = b;
    r.parche = c;
    return std::optional<Version>(r);
  };
  // Exactly three decimal parts, each within 32 bits: 4294967295 passes and 4294967296 does not. A
  // plus sign is allowed before a part, but spaces around the text are not trimmed.
  const std::pair<std::string, std::optional<Version>> casos[] = {
      {"1.2.3", v(1, 2, 3)},
      {"+1.2.+3", v(1, 2, 3)},
      {"0.0.0", v(0, 0, 0)},
      {"4294967295.0.1", v(4294967295u, 0, 1)},
      {"4294967296.0.1", {}},
      {"1.2", {}},
      {"1.2.3.4", {}},
      {" 1.2.3", {}},
      {"1.2.3 ", {}},
      {"1.2.x", {}},
      {"1..3", {}},
      {"", {}},
      {"-1.2.3", {}},
  };
  for (const auto& [texto, esperado] : casos) {
    SCOPED_TRACE(texto);
    const auto r = analizar_version(texto);
    comprobar_analisis(r, esperado, "versión inválida (X.Y.Z)");
    if (!r.ok()) {
      EXPECT_EQ(r.error().tipo(), ErrorArgumentos::Tipo::Valor);
    }
  }
  EXPECT_EQ(mostrar_version(*v(0, 12, 3)), "0.12.3");
}

}  // namespace
}  // namespace proto
