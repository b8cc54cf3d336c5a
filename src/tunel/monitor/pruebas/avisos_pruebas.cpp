// Los textos del servicio para la auditoría: los eventos del proceso de red
// y los cambios entre dos instantáneas de los miembros.

#include <gtest/gtest.h>

#include "identidad/pruebas/red_de_prueba.hpp"
#include "tavro/id_corto.hpp"
#include "tunel/monitor/avisos.hpp"
#include "tunel/monitor/cambios.hpp"

namespace tavro::monitor {
namespace {

namespace ip = identidad::prueba;

// `nombre` becomes the test's suffix, so GoogleTest needs it unique and made only of letters and
// digits. `texto` is compared whole, accents and punctuation included.
struct CasoDeEvento {
  const char* nombre;
  proto::Evento evento;
  std::string texto;
};

using proto::Camino;
using proto::TipoEvento;

// The defaults suit events with no path and no peer, such as `SinLatido`; whatever else a case
// needs is set through `con`.
proto::Evento evento(TipoEvento tipo, Camino camino = Camino::Ninguno, proto::Bytes equipo = {}) {
  proto::Evento e;
  e.tipo = tipo;
  e.camino = camino;
  e.equipo = std::move(equipo);
  return e;
}

class TextoDeEvento : public ::testing::TestWithParam<CasoDeEvento> {};

// The network state is empty, so no key has a member name to show and the expected texts fall back
// to the short id.
TEST_P(TextoDeEvento, ComoLoLeeLaAuditoria) {
  ip::RedDePrueba red;
  auto estado = red.vacio();
  EXPECT_EQ(texto_de_evento(estado, ip::T, GetParam().evento), GetParam().texto);
}

// Works on its own copy and returns it, which lets a case fill in extra fields inside the `Values`
// list, where statements can't go.
proto::Evento con(proto::Evento e, auto&& cambiar) {
  cambiar(e);
  return e;
}

// Both constants come from the same key: `OTRO` is the bytes the event carries and `CORTO` the
// text expected for them.
const auto OTRO = ip::llaves(9).bytes();
const std::string CORTO = id_corto(ip::llaves(9).publica);

// Besides the ordinary events, the table covers incomplete ones: a 31-byte key, one short of the
// 32 of an id, reads «?», and a `VersionBaja` with no version of the peer's reads "Tavro ?".
INSTANTIATE_TEST_SUITE_P(
    Monitor, TextoDeEvento,
    ::testing::Values(
        CasoDeEvento{"ConectadoDirecto", evento(TipoEvento::Conectado, Camino::Directo, OTRO), "conectado con «" + CORTO + "» directo"},
        CasoDeEvento{"PorRelay", evento(TipoEvento::CambioDeCamino, Camino::Relay, OTRO), "«" + CORTO + "» ahora va por relay"},
        CasoDeEvento{"LlaveCorta", evento(TipoEvento::Conectado, Camino::Ninguno, proto::Bytes(31, 1)), "conectado con «?»"},
        CasoDeEvento{"SinVersion", con(evento(TipoEvento::VersionBaja, Camino::Ninguno, OTRO), [](auto& e) { e.minima = proto::Version{0, 2, 0}; }),
                     "«" + CORTO + "» usa Tavro ?, anterior a la mínima (0.2.0)"},
        CasoDeEvento{"Rechazada", con(evento(TipoEvento::DeclaracionRechazada), [](auto& e) {
                       // Type 5 reads as "revocación". The signer is printed in hex whatever its
                       // length, so these two bytes give "ab01".
                       e.declaracion = 5;
                       e.firmante = proto::Bytes{0xab, 0x01};
                       e.detalle = "firma";
                     }),
                     "declaración rechazada (revocación, traída por el monitor) firmada por ab01: firma"},
        CasoDeEvento{"SinLatido", evento(TipoEvento::SinLatido),
                     "no llega un latido nuevo del nodo de control desde hace 10 minutos: este equipo puede estar "
                     "aislado (y no recibir revocaciones) o el control está caído"},
        CasoDeEvento{"ConOrigen", con(evento(TipoEvento::VuelveLatido), [](auto& e) { e.origen = OTRO; }),
                     "[" + CORTO + "] vuelven a llegar latidos del nodo de control"},
        // Los números sin nombre (de un equipo más nuevo) llegan tal cual.
        CasoDeEvento{"Desconocido", evento(static_cast<TipoEvento>(42)), "evento desconocido: 42"},
        CasoDeEvento{"Cero", evento(TipoEvento::Ninguno), "evento desconocido: 0"},
        CasoDeEvento{"CaminoSinNombre", evento(TipoEvento::Conectado, static_cast<Camino>(7), OTRO),
                     "conectado con «" + CORTO + "»"},
        CasoDeEvento{"DeclaracionSinNombre", con(evento(TipoEvento::DeclaracionRechazada), [](auto& e) {
                       // Type 9 has no name and reads "desconocida"; with no signer set, nothing
                       // stands between "por" and the colon.
                       e.declaracion = 9;
                       e.detalle = "x";
                     }),
                     "declaración rechazada (desconocida, traída por el monitor) firmada por : x"},
        CasoDeEvento{"SaltoYTope", con(evento(TipoEvento::DeclaracionRechazada), [](auto& e) {
                       // The line break in the detail must come out as a space, so that the event
                       // stays on one line. The 600 x's push the text over the limit, which counts
                       // the whole message, prefix included, and not just the detail.
                       e.declaracion = 2;
                       e.detalle = "a\nb" + std::string(600, 'x');
                     }),
                     ("declaración rechazada (miembro, traída por el monitor) firmada por : a b" +
                      std::string(600, 'x'))
                         .substr(0, 502)}),  // 500 caracteres: «ó» e «í» ocupan dos bytes
    [](const auto& info) { return std::string(info.param.nombre); });

// Each key plays one part: `a` is revoked, `b` renamed, `c` dropped, `d` added, and `x` revoked
// without ever having been a member.
TEST(TextosDeCambios, RevocadoAltaNombreBajaPoliticaYDominio) {
  ip::RedDePrueba red;
  auto estado = red.vacio();
  const auto a = ip::llaves(2).publica, b = ip::llaves(3).publica, c = ip::llaves(4).publica,
             d = ip::llaves(5).publica, x = ip::llaves(6).publica;
  // `a` leaves the members and enters the revoked, and gets only its "revocado" line; `c` just
  // disappears, and that is what makes a "baja". The policy goes from 1 to 2, hence "política v2".
  EquiposVigentes antes{"casa.internal", {{a, "a"}, {b, "b"}, {c, "c"}}, {}, 1};
  EquiposVigentes ahora{"nueva.internal", {{b, "be"}, {d, "d"}}, {a, x}, 2};
  const std::vector<std::string> esperados{
      "revocado «a» (" + id_corto(a) + ")",
      "revocado «?» (" + id_corto(x) + ")",
      "«b» ahora se llama «be»",
      "alta «d» (" + id_corto(d) + ")",
      "baja «c» (" + id_corto(c) + "): su certificado ya no es vigente",
      "política v2 aplicada",
      "dominio «casa.internal» → «nueva.internal»",
  };
  // `estado` has no members, so the name «a» can only come from `antes`; `x` is not there either
  // and reads «?».
  auto textos = textos_de_cambios(antes, ahora, estado);
  // Dentro de cada clase el orden no importa: el de los revocados sigue sus ids.
  if (textos.size() >= 2 && a > x) std::swap(textos[0], textos[1]);
  // Comparing the whole vector also checks the order of the classes and that no extra line
  // appears.
  EXPECT_EQ(textos, esperados);
  // The same snapshot on both sides must give no text at all.
  EXPECT_TRUE(textos_de_cambios(antes, antes, estado).empty());
}

}  // namespace
}  // namespace tavro::monitor
