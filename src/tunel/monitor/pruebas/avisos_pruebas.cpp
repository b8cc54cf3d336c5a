// Los textos del servicio para la auditoría: los eventos del proceso de red
// y los cambios entre dos instantáneas de los miembros.

#include <gtest/gtest.h>

#include "identidad/pruebas/red_de_prueba.hpp"
#include "tunel/monitor/avisos.hpp"
#include "tunel/monitor/cambios.hpp"

namespace tavro::monitor {
namespace {

namespace ip = identidad::prueba;

struct CasoDeEvento {
  const char* nombre;
  proto::Evento evento;
  std::string texto;
};

proto::Evento evento(std::int32_t tipo, std::int32_t camino = 0, proto::Bytes equipo = {}) {
  proto::Evento e;
  e.tipo = tipo;
  e.camino = camino;
  e.equipo = std::move(equipo);
  return e;
}

class TextoDeEvento : public ::testing::TestWithParam<CasoDeEvento> {};

TEST_P(TextoDeEvento, ComoLoLeeLaAuditoria) {
  ip::RedDePrueba red;
  auto estado = red.vacio();
  EXPECT_EQ(texto_de_evento(estado, ip::T, GetParam().evento), GetParam().texto);
}

proto::Evento con(proto::Evento e, auto&& cambiar) {
  cambiar(e);
  return e;
}

const auto OTRO = ip::llaves(9).bytes();
const std::string CORTO = identidad::forma_corta(ip::llaves(9).publica);

INSTANTIATE_TEST_SUITE_P(
    Monitor, TextoDeEvento,
    ::testing::Values(
        CasoDeEvento{"ConectadoDirecto", evento(1, 1, OTRO), "conectado con «" + CORTO + "» directo"},
        CasoDeEvento{"PorRelay", evento(2, 2, OTRO), "«" + CORTO + "» ahora va por relay"},
        CasoDeEvento{"LlaveCorta", evento(1, 0, proto::Bytes(31, 1)), "conectado con «?»"},
        CasoDeEvento{"SinVersion", con(evento(4, 0, OTRO), [](auto& e) { e.minima = proto::Version{0, 2, 0}; }),
                     "«" + CORTO + "» usa Tavro ?, anterior a la mínima (0.2.0)"},
        CasoDeEvento{"Rechazada", con(evento(6), [](auto& e) {
                       e.declaracion = 5;
                       e.firmante = proto::Bytes{0xab, 0x01};
                       e.detalle = "firma";
                     }),
                     "declaración rechazada (revocación, traída por el monitor) firmada por ab01: firma"},
        CasoDeEvento{"SinLatido", evento(8),
                     "no llega un latido nuevo del nodo de control desde hace 10 minutos: este equipo puede estar "
                     "aislado (y no recibir revocaciones) o el control está caído"},
        CasoDeEvento{"ConOrigen", con(evento(9), [](auto& e) { e.origen = OTRO; }),
                     "[" + CORTO + "] vuelven a llegar latidos del nodo de control"},
        CasoDeEvento{"Desconocido", evento(42), "evento desconocido: 42"},
        // Lo que muestra un terminal sale neutralizado: C0 (ESC, tabulador),
        // DEL y C1 como blancos, y un byte suelto que no es UTF-8 (0x9B, el
        // CSI de ocho bits, que antes pasaba tal cual) como U+FFFD.
        CasoDeEvento{"ControlesYBytesSueltos", con(evento(6), [](auto& e) {
                       e.declaracion = 2;
                       e.detalle = "a\x1B[2Jb\tc\x7F" "d\xC2\x9B" "1m\xC2\x85" "e\x9B" "f\xC2\xA0g";
                     }),
                     "declaración rechazada (miembro, traída por el monitor) firmada por : a [2Jb c d 1m e\xEF\xBF\xBD"
                     "f\xC2\xA0g"},
        CasoDeEvento{"SaltoYTope", con(evento(6), [](auto& e) {
                       e.declaracion = 2;
                       e.detalle = "a\nb" + std::string(600, 'x');
                     }),
                     ("declaración rechazada (miembro, traída por el monitor) firmada por : a b" +
                      std::string(600, 'x'))
                         .substr(0, 502)}),  // 500 caracteres: «ó» e «í» ocupan dos bytes
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(TextosDeCambios, RevocadoAltaNombreBajaPoliticaYDominio) {
  ip::RedDePrueba red;
  auto estado = red.vacio();
  const auto a = ip::llaves(2).publica, b = ip::llaves(3).publica, c = ip::llaves(4).publica,
             d = ip::llaves(5).publica, x = ip::llaves(6).publica;
  EquiposVigentes antes{"casa.internal", {{a, "a"}, {b, "b"}, {c, "c"}}, {}, 1};
  EquiposVigentes ahora{"nueva.internal", {{b, "be"}, {d, "d"}}, {a, x}, 2};
  const std::vector<std::string> esperados{
      "revocado «a» (" + identidad::forma_corta(a) + ")",
      "revocado «?» (" + identidad::forma_corta(x) + ")",
      "«b» ahora se llama «be»",
      "alta «d» (" + identidad::forma_corta(d) + ")",
      "baja «c» (" + identidad::forma_corta(c) + "): su certificado ya no es vigente",
      "política v2 aplicada",
      "dominio «casa.internal» → «nueva.internal»",
  };
  auto textos = textos_de_cambios(antes, ahora, estado);
  // Dentro de cada clase el orden no importa: el de los revocados sigue sus ids.
  if (textos.size() >= 2 && a > x) std::swap(textos[0], textos[1]);
  EXPECT_EQ(textos, esperados);
  EXPECT_TRUE(textos_de_cambios(antes, antes, estado).empty());
}

}  // namespace
}  // namespace tavro::monitor
