/*
 * Checks that a ping order always ends in a Pong, with either the measurements or an error text.
 * hacer_ping looks up the target's queue in the entorno, hands a Consulta to the task serving that
 * link and waits for its answer. Some tests use the model link between yo and otro, and another
 * puts its own queue in place to play the link task. The last ones cover tarea_ping, which
 * delivers the Pong as an Aviso, and the conversion to microseconds.
 */
#include "comun.hpp"
#include "tunel/control/ping.hpp"

namespace tavro::control::pruebas {
namespace {

class Ping : public ConRuntime {
 protected:
  void SetUp() override {
    yo.emplace(miembro(llaves(2), estado_con(red, {})));
    otro.emplace(miembro(llaves(3), estado_con(red, {})));
    hacia_otro = unir(*yo, *otro);
  }
  // The target is taken as raw bytes, so a test can pass ones that are not a valid id. Validation
  // is left to hacer_ping.
  proto::Pong ping(proto::Bytes equipo, std::uint64_t id = 7) {
    proto::PingOrden orden;
    orden.id = id;
    orden.equipo = std::move(equipo);
    return correr(hacer_ping(yo->plano, std::move(orden)));
  }
  RedDePrueba red;
  std::optional<Miembro> yo, otro;
  std::shared_ptr<ConexionModelo> hacia_otro;
};

TEST_F(Ping, UnPingQueLlegaDaElTiempoElCaminoYLaInfo) {
  otro->entorno->info.politica = 9;
  hacia_otro->relay = true;
  const auto pong = ping(otro->llaves.bytes(), 41);
  EXPECT_EQ(pong.id, 41u);
  // The error is dereferenced only when the expectation fails, and then it does hold a value.
  EXPECT_FALSE(pong.error.has_value()) << *pong.error;
  EXPECT_TRUE(pong.relay);
  ASSERT_TRUE(pong.info.has_value());
  EXPECT_EQ(pong.info->politica, 9u);
  // La Info queda en la vista del miembro.
  EXPECT_EQ(yo->entorno->vistas.at(otro->id())->politica, 9u);
}

TEST_F(Ping, TextosDeError) {
  // It has the right length but is not a valid public key, so it gets past the length check and
  // reaches the one for the key itself.
  auto no_punto = proto::Bytes(32, 0);
  no_punto[0] = 2;
  struct Caso { const char* nombre; proto::Bytes equipo; const char* error; };
  const std::vector<Caso> casos = {
      {"31 bytes", proto::Bytes(31, 1), "id inválido: llave de largo inválido"},
      {"no es un punto", no_punto, "id inválido: llave inválida"},
      {"el propio equipo", yo->llaves.bytes(), "ese equipo no está en la red"},
      {"un desconocido", llaves(99).bytes(), "ese equipo no está en la red"},
  };
  // A failed ping keeps the id of its order, so the caller can match it, and leaves time, relay
  // and Info at their empty values.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const auto pong = ping(c.equipo, 3);
    EXPECT_EQ(pong.id, 3u);
    ASSERT_TRUE(pong.error.has_value());
    EXPECT_EQ(*pong.error, c.error);
    EXPECT_EQ(pong.rtt_us, 0u);
    EXPECT_FALSE(pong.relay);
    EXPECT_FALSE(pong.info.has_value());
  }
}

// La tarea del enlace la hace la prueba: contesta, calla, suelta o se va.
TEST_F(Ping, LoQueHaceLaTareaDelEnlace) {
  const Id id = llaves(50).publica;
  auto cola = kit::cola<Consulta>(1);
  // The entry in consultas is enough for the ping to find its target: llaves(50) has neither a
  // certificate nor a connection here.
  yo->entorno->consultas.insert_or_assign(id, cola.first);
  struct Caso {
    const char* nombre;
    // An empty function means holding on to the query without answering, which is different from
    // dropping it.
    std::function<void(Consulta&)> contestar;
    const char* error;
  };
  const std::vector<Caso> casos = {
      {"demasiadas en espera", [](Consulta& c) { c.enviar(Error::mensaje("no se pudo conectar")); }, "no se pudo conectar"},
      {"otro número", [](Consulta& c) { c.enviar(Error::mensaje("respuesta equivocada")); }, "respuesta equivocada"},
      {"la suelta", [](Consulta& c) { Consulta soltada = std::move(c); }, "sin respuesta"},
      {"no contesta", nullptr, "tiempo agotado"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    proto::PingOrden orden;
    orden.id = 1;
    orden.equipo.assign(id.begin(), id.end());
    std::optional<Consulta> guardada;  // sin contestar, la consulta sigue viva hasta el final
    auto pong = correr([](Plano p, proto::PingOrden o, kit::Receptor<Consulta>& rx, const Caso& caso,
                          std::optional<Consulta>& g) -> kit::Tarea<proto::Pong> {
      // The link task is launched before the ping and waits on the queue. The references it takes
      // stay valid because the queue, the case and guardada live outside the coroutine that correr
      // runs.
      kit::lanzar(co_await asio::this_coro::executor,
                  [](kit::Receptor<Consulta>& rx, const Caso& caso, std::optional<Consulta>& g) -> kit::Tarea<void> {
                    auto recibida = co_await rx.recibir();
                    if (recibida.cancelada() || !*recibida) co_return;
                    auto& consulta = **recibida;
                    if (caso.contestar) {
                      caso.contestar(consulta);
                    } else {
                      // Keeping the query alive is what makes this a timeout. If it died with this
                      // task, the ping would end with "sin respuesta".
                      g.emplace(std::move(consulta));
                    }
                  }(rx, caso, g));
      auto r = co_await hacer_ping(p, o);
      co_return r;
    }(yo->plano, orden, cola.second, c, guardada));
    ASSERT_TRUE(pong.error.has_value());
    EXPECT_EQ(*pong.error, c.error);
  }
  // Sin respuesta, el ping espera sus 20 s y no más.
  EXPECT_EQ(kit::ahora(rt_.ejecutor()) - kit::RelojVirtual::INICIO, 20s);
  // Con la tarea del enlace terminada, la cola está cerrada.
  cola.second = kit::Receptor<Consulta>{};
  // The entry is still in consultas but nobody receives from it, so the error differs from that of
  // a device that was never there.
  const auto pong = ping({id.begin(), id.end()});
  ASSERT_TRUE(pong.error.has_value());
  EXPECT_EQ(*pong.error, "ese equipo acaba de salir de la red");
}

TEST_F(Ping, DosPingsALaVezTienenCadaUnoSuRespuesta) {
  auto [a, b] = correr([](Plano p, proto::Bytes equipo) -> kit::Tarea<std::pair<proto::Pong, proto::Pong>> {
    proto::PingOrden o1, o2;
    o1.id = 1;
    o2.id = 2;
    o1.equipo = o2.equipo = equipo;
    auto cola = kit::cola<proto::Aviso>(4);
    kit::lanzar(co_await asio::this_coro::executor, tarea_ping(p, o1, cola.first));
    kit::lanzar(co_await asio::this_coro::executor, tarea_ping(p, o2, cola.first));
    // Drops the test's own sender, so that only the two tasks keep the queue open and a task
    // ending without a notice cannot leave recibir waiting forever.
    cola.first = kit::Emisor<proto::Aviso>{};
    auto x = co_await cola.second.recibir();
    auto y = co_await cola.second.recibir();
    co_return std::pair{(*x)->aviso.de<proto::TipoAviso::Pong>(), (*y)->aviso.de<proto::TipoAviso::Pong>()};
  }(yo->plano, otro->llaves.bytes()));
  EXPECT_FALSE(a.error.has_value());
  EXPECT_FALSE(b.error.has_value());
  // The Pongs may arrive in either order, so the ids 1 and 2 are checked by their sum and by being
  // different.
  EXPECT_EQ(a.id + b.id, 3u);
  EXPECT_NE(a.id, b.id);
}

// Whole microseconds are kept and the rest is dropped: 1999 ns gives 1, and 999 ns on top of 2 s
// add nothing. A slightly negative time, -5 ns, gives 0 and does not wrap round to a huge unsigned
// number.
TEST(Microsegundos, RedondeaHaciaAbajo) {
  EXPECT_EQ(microsegundos(std::chrono::nanoseconds(1999)), 1u);
  EXPECT_EQ(microsegundos(std::chrono::seconds(2) + std::chrono::nanoseconds(999)), 2000000u);
  EXPECT_EQ(microsegundos(std::chrono::nanoseconds(-5)), 0u);
}

}  // namespace
}  // namespace tavro::control::pruebas
