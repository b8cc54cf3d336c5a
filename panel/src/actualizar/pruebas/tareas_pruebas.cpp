// Las tareas con una ejecución elevada de prueba que apunta cada llamada
// (palabras y frase) y contesta lo que se le diga; y lo que las lecturas
// toman de las tramas y de la respuesta del ping.
#include <gtest/gtest.h>

#include <deque>

#include "fixtura.hpp"
#include "kit/runtime.hpp"
#include "panel/tareas.hpp"
#include "tavro/tareas_lectura.hpp"

namespace panel {
namespace {

using namespace prueba;
using Tramas = std::vector<proto::SalidaPanel>;

// The defaulted comparison goes member by member, so a call without a phrase (nullopt) is not
// equal to one with an empty phrase.
struct Llamada {
  Palabras palabras;
  std::optional<std::string> frase;
  bool operator==(const Llamada&) const = default;
};

// Apunta las llamadas y contesta, en orden, con las respuestas puestas; sin
// más respuestas, éxito sin tramas.
struct Ejecucion {
  std::vector<Llamada> llamadas;
  std::deque<ResultadoPanel<Tramas>> respuestas;

  // The closure keeps only a pointer to this object, so the Ejecucion must outlive every task that
  // is run with it.
  EjecucionElevada funcion() {
    return [this](ClienteServicio, Palabras p, std::optional<std::string> f)
               -> kit::Tarea<ResultadoPanel<Tramas>> {
      // The call is noted before its answer is chosen, so a call that is told to fail still shows
      // up in llamadas.
      llamadas.push_back({std::move(p), std::move(f)});
      if (respuestas.empty()) co_return Tramas{};
      // The answer is moved out first because pop_front destroys the front element.
      auto r = std::move(respuestas.front());
      respuestas.pop_front();
      co_return r;
    };
  }
};

// Blocks the test thread until the task ends, on a runtime made for this one call. The check is
// EXPECT and not ASSERT because an ASSERT can only be used in a function that returns void.
template <class T>
T correr(kit::Tarea<T> t) {
  auto rt = kit::crear_runtime();
  EXPECT_TRUE(rt.ok());
  return rt.valor().bloquear(std::move(t));
}

TEST(Tareas, OrdenGeneral) {
  Ejecucion e;
  auto r = correr(tarea_orden(cliente(), {"salir", "--si"}, std::nullopt, "Saliste de la red «casa».", e.funcion()));
  EXPECT_EQ(r, Respuesta<std::string>::bien("Saliste de la red «casa»."));
  EXPECT_EQ(e.llamadas, (std::vector<Llamada>{{{"salir", "--si"}, std::nullopt}}));
  // A string in place of frames is the failed result; the task must return that text as its own
  // error and drop the success text.
  e.respuestas.push_back(std::string("Frase incorrecta."));
  r = correr(tarea_orden(cliente(), {"red", "dominio", "x"}, secreto("f"), "bien", e.funcion()));
  EXPECT_EQ(r, Respuesta<std::string>::mal("Frase incorrecta."));
  // The secret phrase reaches the execution as plain text, separate from the words, so it never
  // appears among the arguments.
  EXPECT_EQ(e.llamadas.back(), (Llamada{{"red", "dominio", "x"}, "f"}));
}

// Each case gives the changes, the queued answers, the exact calls expected in order, and the
// final result. The equipment is called "nas" at the start of each one.
TEST(Tareas, FichaDeEquipo) {
  struct Caso {
    const char* nombre;
    CambiosEquipo cambios;
    std::vector<ResultadoPanel<Tramas>> respuestas;
    std::vector<Llamada> llamadas;
    Respuesta<std::string> resultado;
  };
  const auto bien = Respuesta<std::string>::bien("Cambios de «nas» guardados.");
  std::vector<Caso> casos;
  // With nothing to change the task still ends well and returns the success text it was given.
  casos.push_back({"sin cambios no se lanza nada", {}, {}, {}, bien});
  // Renaming goes first, so the call after it has to use "nas2"; with "nas" it would name
  // equipment that no longer has that name.
  casos.push_back({"renombrar y etiquetas: las etiquetas con el nombre nuevo",
                   {"nas2", "oficina,servidores", std::nullopt},
                   {},
                   {{{"admin", "renombrar", "nas", "nas2"}, "f"}, {{"admin", "etiquetas", "nas2", "oficina,servidores"}, "f"}},
                   bien});
  // Blank text is still a change: the call is made, and its last word is an empty string instead
  // of the spaces and the tab.
  casos.push_back({"etiquetas en blanco van vacías", {std::nullopt, "  \t", std::nullopt}, {},
                   {{{"admin", "etiquetas", "nas", ""}, "f"}}, bien});
  // Trimming only decides whether the text is blank; once it has content, its outer spaces are
  // kept.
  casos.push_back({"etiquetas tal cual si tienen algo", {std::nullopt, " oficina ", std::nullopt}, {},
                   {{{"admin", "etiquetas", "nas", " oficina "}, "f"}}, bien});
  {
    std::vector<ResultadoPanel<Tramas>> r;
    // The first answer is for the rename and the second for the IPv4 change, in the order in which
    // the calls are made.
    r.emplace_back(Tramas{});
    r.emplace_back(std::string("Dirección en uso."));
    // 0x0A000009 is read from its highest byte down: 0A, 00, 00, 09, which gives the word
    // 10.0.0.9.
    casos.push_back({"renombrar bien y la IPv4 mal: solo el error de la IPv4",
                     {"nas2", std::nullopt, Ipv4Elegida{Ipv4Elegida::Tipo::Fija, 0x0A000009u}},
                     std::move(r),
                     {{{"admin", "renombrar", "nas", "nas2"}, "f"}, {{"admin", "ipv4", "nas2", "10.0.0.9"}, "f"}},
                     Respuesta<std::string>::mal("Dirección en uso.")});
  }
  {
    std::vector<ResultadoPanel<Tramas>> r;
    // Only one answer is queued. If the task went on after the failure, the later calls would get
    // the default success and llamadas would hold more than one entry.
    r.emplace_back(std::string("No se autorizó la operación."));
    casos.push_back({"el primer fallo para las demás", {"nas2", "x", Ipv4Elegida{Ipv4Elegida::Tipo::Ninguna, 0}},
                     std::move(r), {{{"admin", "renombrar", "nas", "nas2"}, "f"}},
                     Respuesta<std::string>::mal("No se autorizó la operación.")});
  }
  for (auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // A new Ejecucion for each case, so neither calls nor unused answers pass from one case to the
    // next.
    Ejecucion e;
    for (auto& r : c.respuestas) e.respuestas.push_back(std::move(r));
    auto r = correr(tarea_editar_equipo(cliente(), "nas", c.cambios, secreto("f"), "Cambios de «nas» guardados.",
                                        e.funcion()));
    EXPECT_EQ(r, c.resultado);
    EXPECT_EQ(e.llamadas, c.llamadas);
  }
}

TEST(Tareas, EtiquetarUnaSeleccion) {
  Ejecucion e;
  // An empty selection makes no call and counts as success.
  auto r = correr(tarea_etiquetar(cliente(), {}, secreto("f"), "Etiqueta «x» añadida a 0 equipos.", e.funcion()));
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(e.llamadas.empty());

  // The first pair succeeds and the second fails; the third has no answer queued because it must
  // not be reached.
  e.respuestas.push_back(Tramas{});
  e.respuestas.push_back(std::string("Sin permiso para eso: x."));
  r = correr(tarea_etiquetar(cliente(), {{"a", " "}, {"b", "t"}, {"c", "t"}}, secreto("f"), "bien", e.funcion()));
  EXPECT_EQ(r, Respuesta<std::string>::mal("Sin permiso para eso: x."));
  // El texto en blanco va tal cual; la tercera no se lanza.
  EXPECT_EQ(e.llamadas, (std::vector<Llamada>{{{"admin", "etiquetas", "a", " "}, "f"}, {{"admin", "etiquetas", "b", "t"}, "f"}}));
}

// Builds a frame with the given words and the fixed check positions 1 and 2, which the backup test
// looks for later.
proto::SalidaPanel trama_palabras(std::vector<std::string> w) {
  proto::SalidaPanel s;
  auto& p = s.salida.poner<proto::TipoSalida::Palabras>();
  p.palabras = std::move(w);
  p.comprobar = {1, 2};
  return s;
}

TEST(Tareas, Respaldo) {
  Ejecucion e;
  // The execution succeeds but brings no frames, so the error comes from the task itself.
  auto r = correr(tarea_respaldo(cliente(), secreto("f"), e.funcion()));
  EXPECT_EQ(*r.error(), "tavro no devolvió el respaldo.");
  EXPECT_EQ(e.llamadas, (std::vector<Llamada>{{{"red", "respaldo"}, "f"}}));

  proto::SalidaPanel otra;
  otra.salida.poner<proto::TipoSalida::Codigo>("x");
  // A frame of another kind comes first and is skipped; of the two word frames the first is taken
  // and "tres" is ignored.
  e.respuestas.push_back(Tramas{otra, trama_palabras({"uno", "dos"}), trama_palabras({"tres"})});
  r = correr(tarea_respaldo(cliente(), secreto("f"), e.funcion()));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.valor()->palabras, (std::vector<std::string>{"uno", "dos"}));
  EXPECT_EQ(r.valor()->comprobar, (std::vector<std::uint32_t>{1, 2}));

  e.respuestas.push_back(std::string("Frase incorrecta."));
  r = correr(tarea_respaldo(cliente(), secreto("mal"), e.funcion()));
  EXPECT_EQ(*r.error(), "Frase incorrecta.");
}

TEST(Lecturas, PalabrasDelRegistro) {
  using P = std::vector<std::string>;
  EXPECT_EQ(tavro::palabras_de_registro(std::nullopt, false), (P{"registro"}));
  EXPECT_EQ(tavro::palabras_de_registro(std::string("2026-12-01"), true),
            (P{"registro", "--fecha", "2026-12-01", "--avisos"}));
  // The day is passed on as written, with its spaces and without checking that it is a date.
  EXPECT_EQ(tavro::palabras_de_registro(std::string(" ayer "), false), (P{"registro", "--fecha", " ayer "}));
}

TEST(Lecturas, LaPrimeraTramaDeSuClaseOVacia) {
  // Without frames the readings give empty values, not errors.
  Tramas nada;
  EXPECT_TRUE(tavro::redes_de(nada).empty());
  EXPECT_TRUE(tavro::auditoria_de(nada).empty());
  EXPECT_EQ(tavro::registro_de(nada), proto::ListaRegistro{});

  Tramas t(3);
  t[0].salida.poner<proto::TipoSalida::Codigo>("x");
  // The two lists differ in size, 2 and 5, so the result shows which of them was taken.
  t[1].salida.poner<proto::TipoSalida::Redes>().redes.resize(2);
  t[2].salida.poner<proto::TipoSalida::Redes>().redes.resize(5);
  EXPECT_EQ(tavro::redes_de(t).size(), 2u);
}

// La trama de la auditoría llega en el orden del archivo; el panel la quiere
// con lo más reciente primero.
TEST(Lecturas, LaAuditoriaConLoMasRecientePrimero) {
  Tramas t(1);
  auto& l = t[0].salida.poner<proto::TipoSalida::Auditoria>();
  for (const char* e : {"red creada", "alta «portatil»", "revocado «portatil»"}) {
    proto::EntradaAuditoria x;
    // The size before the insertion gives the seconds: 0, 1 and 2. Each date therefore tells the
    // position in which its entry was added.
    x.fecha = std::string("2026-12-27T10:00:0") + std::to_string(l.entradas.size()) + "+00:00";
    x.evento = e;
    l.entradas.push_back(std::move(x));
  }
  const auto a = tavro::auditoria_de(t);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].evento, "revocado «portatil»");
  EXPECT_EQ(a[0].fecha, "2026-12-27T10:00:02+00:00");
  EXPECT_EQ(a[2].evento, "red creada");
}

TEST(Lecturas, LoQueDaElPing) {
  // Without a pong the fixed message is returned, even though the response has an error text of
  // its own.
  proto::RespuestaApi sin;
  sin.error = "sin respuesta";
  EXPECT_EQ(tavro::pong_de(sin).error(), "El servicio respondió sin el ping.");
  proto::RespuestaApi vacio;
  vacio.pong.emplace();
  // An error that is present but empty is still an error: what counts is that it is there, not its
  // length.
  vacio.pong->error = "";
  EXPECT_EQ(tavro::pong_de(vacio).error(), "");
  proto::RespuestaApi fallo;
  fallo.pong.emplace();
  fallo.pong->error = "sin ruta";
  EXPECT_EQ(tavro::pong_de(fallo).error(), "sin ruta");
  proto::RespuestaApi bien;
  bien.pong.emplace();
  bien.pong->rtt_us = 1200;
  auto r = tavro::pong_de(bien);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.valor().rtt_us, 1200u);
}

}  // namespace
}  // namespace panel
