/*
 * Checks the words of the policy and resource orders against the structured changes they stand
 * for. CambioPolitica is tested in both directions: one table parses words into a change or an
 * exact error, and another writes a change as words and parses them back to an equal change. The
 * usage text is pinned once in USO and reused as the expected error of the rows with a malformed
 * order. OrdenRecurso gets a smaller table for parsing only.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "esperado.hpp"
#include "proto/cambio_politica.hpp"
#include "proto/orden_recurso.hpp"
#include "proto/texto.hpp"
#include "tavro/textos_fijos.hpp"

namespace proto {
namespace {

using Palabras = std::vector<std::string>;
using C = CambioPolitica;

// The literals join into one string, with line breaks only at the two \n. It is written out here
// instead of taken from uso_de_politica(), so that a change in the real text shows up as a
// failure.
const std::string USO =
    "uso: tavro red politica [abierta|solo-ssh|servidor-central ETIQUETA|permitir DESDE HACIA "
    "SERVICIO|quitar N|local no|solo-cerrar\n"
    "|relay si|no|local|URL…|descubrimiento si|no|local|version-minima X.Y.Z [excluir]|no|control "
    "EQUIPO|no\n"
    "|equipos-visibles si|no|gestionada si|no|etiquetas-red NOMBRE…]";

// Lets the table rows build a Version inside an expression.
Version version(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  Version v;
  v.mayor = a;
  v.menor = b;
  v.parche = c;
  return v;
}

TEST(CambioPolitica, TextoDeUso) {
  // La palabra de los relays por omisión es la misma que en el resto del programa.
  ASSERT_EQ(tavro::textos::RELAYS_POR_OMISION, "si");
  EXPECT_EQ(uso_de_politica(), USO);
  // An unknown first word gives the whole usage text, as an error of type Valor and not of a type
  // of its own.
  const auto r = C::analizar(Palabras{"nada"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().tipo(), ErrorArgumentos::Tipo::Valor);
  EXPECT_EQ(r.error().texto(), USO);
}

TEST(CambioPolitica, TablaDeCasos) {
  struct Caso {
    // The first word selects the form and the rest are its arguments.
    Palabras palabras;
    // Empty when the row expects a failure, in which case error and tipo apply.
    std::optional<C> bien;
    std::string error = {};  // su texto; USO para el de uso
    // Most failing rows are of type Valor, so just the ones about selectors and services in
    // permitir name Regla.
    ErrorArgumentos::Tipo tipo = ErrorArgumentos::Tipo::Valor;
  };
  const std::string relay_msg = "usa «relay si|no|local» o «relay URL…»";
  const std::string version_msg = "usa «version-minima X.Y.Z [excluir]» o «version-minima no»";
  // Quitar takes the full 64-bit range with an optional plus: 18446744073709551615 is UINT64_MAX
  // and one more is rejected. In relay the first word decides: "no" followed by a URL is an error,
  // but a URL followed by "no" is a list of two relays. The bytes C3 AD are the accented i in
  // UTF-8, so both spellings of yes are accepted, while SI in capitals is not. A wrong word count
  // gives the usage text in some forms and a message of their own in others, such as
  // version-minima.
  const Caso casos[] = {
      {{"abierta"}, C{C::Abierta{}}},
      {{"abierta", "x"}, {}, USO},
      {{"solo-ssh", "extra"}, {}, USO},
      {{"Abierta"}, {}, USO},
      {{"servidor-central", ""}, C{C::ServidorCentral{""}}},
      {{"servidor-central"}, {}, USO},
      {{"permitir", "servidores", "@nas", "tcp/445"},
       C{C::Permitir{ExtremoEscrito::etiqueta("servidores"), ExtremoEscrito::equipo("nas"),
                     ServicioRegla::tcp({{445, 445}})}}},
      {{"permitir", "*", "*"}, {}, USO},
      {{"permitir", "Malo", "*", "todo"}, {},
       "«Malo» no es un selector válido (usa «*», «etiqueta» o «@equipo»)", ErrorArgumentos::Tipo::Regla},
      {{"permitir", "*", "@", "todo"}, {}, "falta el nombre del equipo tras «@»", ErrorArgumentos::Tipo::Regla},
      {{"permitir", "*", "*", "sctp"}, {},
       "servicio «sctp» inválido: usa todo, icmp, tcp[/puertos] o udp[/puertos]", ErrorArgumentos::Tipo::Regla},
      {{"quitar", "+3"}, C{C::Quitar{3}}},
      {{"quitar", "0"}, C{C::Quitar{0}}},
      {{"quitar", "18446744073709551615"}, C{C::Quitar{UINT64_MAX}}},
      {{"quitar", "18446744073709551616"}, {}, "número de regla inválido"},
      {{"quitar", "3x"}, {}, "número de regla inválido"},
      {{"quitar", "+"}, {}, "número de regla inválido"},
      {{"quitar", ""}, {}, "número de regla inválido"},
      {{"quitar"}, {}, USO},
      {{"local", "solo-cerrar"}, C{C::Local{true}}},
      {{"local", "no"}, C{C::Local{false}}},
      {{"local", "si"}, {}, "usa «local no» o «local solo-cerrar»"},
      {{"local", "no", "no"}, {}, USO},
      {{"relay", "no"}, C{C::Relay{ModoRelayRed::Ninguno, {}}}},
      {{"relay", "si"}, C{C::Relay{ModoRelayRed::PorOmision, {}}}},
      {{"relay", "local"}, C{C::Relay{ModoRelayRed::Local, {}}}},
      {{"relay", "no", "https://r.example"}, {}, relay_msg},
      {{"relay", "a", "b"}, C{C::Relay{ModoRelayRed::Propios, {"a", "b"}}}},
      {{"relay", "https://r.example", "no"}, C{C::Relay{ModoRelayRed::Propios, {"https://r.example", "no"}}}},
      {{"relay"}, {}, USO},
      {{"descubrimiento", "s\xC3\xAD"}, C{C::Descubrimiento{ModoDescubrimiento::Si}}},
      {{"descubrimiento", "no"}, C{C::Descubrimiento{ModoDescubrimiento::No}}},
      {{"descubrimiento", "local"}, C{C::Descubrimiento{ModoDescubrimiento::Local}}},
      {{"descubrimiento", "SI"}, {}, "usa «descubrimiento si|no|local»"},
      {{"descubrimiento", "si", "no"}, {}, USO},
      {{"version-minima", "0.2.0", "excluir"}, C{C::VersionMinima{version(0, 2, 0), true}}},
      {{"version-minima", "no", "excluir"}, C{C::VersionMinima{std::nullopt, true}}},
      {{"version-minima", "no"}, C{C::VersionMinima{std::nullopt, false}}},
      {{"version-minima", "0.2"}, {}, "versión inválida (X.Y.Z)"},
      {{"version-minima", "0.2.0", "excluir", "x"}, {}, version_msg},
      {{"version-minima", "0.2.0", "todas"}, {}, version_msg},
      {{"version-minima"}, {}, version_msg},
      {{"equipos-visibles", "no"}, C{C::EquiposVisibles{false}}},
      {{"equipos-visibles", "si"}, C{C::EquiposVisibles{true}}},
      {{"equipos-visibles"}, {}, "usa «equipos-visibles si|no»"},
      {{"equipos-visibles", "si", "no"}, {}, "usa «equipos-visibles si|no»"},
      {{"gestionada", "s\xC3\xAD"}, C{C::Gestionada{true}}},
      {{"gestionada"}, {}, "usa «gestionada si|no»"},
      {{"gestionada", "No"}, {}, "usa «gestionada si|no»"},
      {{"control", "no"}, C{C::Control{std::nullopt}}},
      {{"control", ""}, C{C::Control{""}}},
      {{"control", "pc-1"}, C{C::Control{"pc-1"}}},
      {{"control"}, {}, USO},
      {{"etiquetas-red", "oficina", "laptops"}, C{C::EtiquetasRed{{"oficina", "laptops"}}}},
      {{"etiquetas-red"}, {}, USO},
      {{"etiquetas-red-mas"}, {}, USO},  // 17 bytes
      {{"loca"}, {}, USO},               // 4 bytes
  };
  for (const Caso& c : casos) {
    std::string traza;
    // The brackets make empty words visible in the trace: quitar with an empty argument shows as
    // [quitar][].
    for (const auto& p : c.palabras) traza += unir("[", p, "]");
    SCOPED_TRACE(traza);
    const auto r = C::analizar(c.palabras);
    comprobar_analisis(r, c.bien, c.error);
    // The error can be read only after a failure, so the type check stays behind this test.
    if (!r.ok()) {
      EXPECT_EQ(r.error().tipo(), c.tipo);
    }
  }
}

// Parsing alone would accept several spellings, so the first comparison fixes the one that is
// written: relay by default is "si" without the accent, and the ports 22 and 8000 to 8100 become
// tcp/22,8000-8100. An equipment name with a space, as in @Mi PC, stays a single word. The second
// comparison shows that nothing is lost on the way back, including the excluir mark when the
// version is absent.
TEST(CambioPolitica, APalabrasVuelveAlMismoCambio) {
  // Una de cada una de las 13 formas, con las variantes que cambian las palabras.
  const std::pair<C, Palabras> casos[] = {
      {C{C::Abierta{}}, {"abierta"}},
      {C{C::SoloSsh{}}, {"solo-ssh"}},
      {C{C::ServidorCentral{"servidores"}}, {"servidor-central", "servidores"}},
      {C{C::ServidorCentral{""}}, {"servidor-central", ""}},
      {C{C::Permitir{ExtremoEscrito::todos(), ExtremoEscrito::equipo("nas"),
                     ServicioRegla::tcp({{22, 22}, {8000, 8100}})}},
       {"permitir", "*", "@nas", "tcp/22,8000-8100"}},
      {C{C::Permitir{ExtremoEscrito::etiqueta("oficina"), ExtremoEscrito::todos(), ServicioRegla::udp()}},
       {"permitir", "oficina", "*", "udp"}},
      {C{C::Permitir{ExtremoEscrito::equipo("Mi PC"), ExtremoEscrito::todos(), ServicioRegla::icmp()}},
       {"permitir", "@Mi PC", "*", "icmp"}},
      {C{C::Quitar{12}}, {"quitar", "12"}},
      {C{C::Local{true}}, {"local", "solo-cerrar"}},
      {C{C::Local{false}}, {"local", "no"}},
      {C{C::Relay{ModoRelayRed::Local, {}}}, {"relay", "local"}},
      {C{C::Relay{ModoRelayRed::PorOmision, {}}}, {"relay", "si"}},
      {C{C::Relay{ModoRelayRed::Ninguno, {}}}, {"relay", "no"}},
      {C{C::Relay{ModoRelayRed::Propios, {"https://a", "https://b"}}}, {"relay", "https://a", "https://b"}},
      {C{C::Descubrimiento{ModoDescubrimiento::Si}}, {"descubrimiento", "si"}},
      {C{C::Descubrimiento{ModoDescubrimiento::No}}, {"descubrimiento", "no"}},
      {C{C::Descubrimiento{ModoDescubrimiento::Local}}, {"descubrimiento", "local"}},
      {C{C::VersionMinima{version(1, 20, 3), false}}, {"version-minima", "1.20.3"}},
      {C{C::VersionMinima{version(0, 2, 0), true}}, {"version-minima", "0.2.0", "excluir"}},
      {C{C::VersionMinima{std::nullopt, true}}, {"version-minima", "no", "excluir"}},
      {C{C::EquiposVisibles{true}}, {"equipos-visibles", "si"}},
      {C{C::EquiposVisibles{false}}, {"equipos-visibles", "no"}},
      {C{C::Gestionada{true}}, {"gestionada", "si"}},
      {C{C::Control{std::nullopt}}, {"control", "no"}},
      {C{C::Control{"pc-1"}}, {"control", "pc-1"}},
      {C{C::EtiquetasRed{{"oficina", "laptops"}}}, {"etiquetas-red", "oficina", "laptops"}},
  };
  // Variant indices that the rows have used, with repeats, for the coverage check after the loop.
  std::vector<std::size_t> formas_vistas;
  for (const auto& [cambio, palabras] : casos) {
    const Palabras escritas = cambio.a_palabras();
    EXPECT_EQ(escritas, palabras);
    const auto leido = C::analizar(escritas);
    // Stops here on failure, because dereferencing leido needs a value.
    ASSERT_TRUE(leido.ok()) << leido.error().depuracion() << " " << escritas[0];
    EXPECT_EQ(*leido, cambio) << escritas[0];
    formas_vistas.push_back(cambio.forma.index());
  }
  // Adding an alternative to Forma without a row for it in the table fails here and prints its
  // index.
  for (std::size_t i = 0; i < std::variant_size_v<C::Forma>; ++i) {
    EXPECT_NE(std::find(formas_vistas.begin(), formas_vistas.end(), i), formas_vistas.end()) << i;
  }
  // Fixes the number of forms as well, so that removing one doesn't go unnoticed by the loop
  // above, which only looks at those that exist.
  EXPECT_EQ(std::variant_size_v<C::Forma>, 13u);
}

TEST(OrdenRecurso, Palabras) {
  // The usage names --via, but the row with just a name and an address succeeds, so this parser
  // doesn't demand it.
  const std::string uso =
      "uso: tavro red recurso NOMBRE IPV4 --via EQUIPO [--etiquetas A,B] | tavro red recurso quitar NOMBRE";
  struct Caso {
    Palabras palabras;
    std::optional<OrdenRecurso> bien;
    std::string error = {};
  };
  const Caso casos[] = {
      {{"quitar", "impresora"}, OrdenRecurso{OrdenRecurso::Quitar{"impresora"}}},
      {{"impresora", "192.168.1.50"}, OrdenRecurso{OrdenRecurso::Declarar{"impresora", 0xC0A80132}}},
      {{"impresora", "192.168.1"}, {}, "la dirección real debe ser una IPv4"},
      {{"impresora", "192.168.001.50"}, {}, "la dirección real debe ser una IPv4"},
      {{"impresora"}, {}, uso},
      {{}, {}, uso},
      {{"quitar", "a", "b"}, {}, uso},
  };
  for (const Caso& c : casos) {
    // Only the result and the error text are given here, with no check of the error type as in the
    // policy table.
    comprobar_analisis(OrdenRecurso::analizar(c.palabras), c.bien, c.error);
  }
}

}  // namespace
}  // namespace proto
