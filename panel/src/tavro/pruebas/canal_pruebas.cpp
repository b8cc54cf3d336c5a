// El canal entre un hilo y una tarea del runtime: lo que otro hilo manda
// despierta a la tarea, y lo que el runtime manda lo recoge un hilo bloqueado.

#include <gtest/gtest.h>

#include <thread>

#include "kit/plazo.hpp"
#include "kit/runtime.hpp"
#include "tavro/canal_entre_hilos.hpp"

namespace panel {
namespace {

using namespace std::chrono_literals;

TEST(CanalEntreHilos, UnHiloDespiertaALaTareaYElCierreSeVe) {
  auto rt = kit::crear_runtime();
  ASSERT_TRUE(rt.ok());
  // Capacity 0 means no limit, so all 100 sends succeed even if the thread finishes before the
  // task starts reading.
  auto [emisor, receptor] = CanalEntreHilos<int>::crear(0);
  std::thread hilo([e = std::move(emisor)]() mutable {
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(e.enviar_ya(i));
  });
  std::vector<int> llegados;
  rt->bloquear([](CanalEntreHilos<int>::Receptor& r, std::vector<int>& v) -> kit::Tarea<void> {
    for (;;) {
      auto x = co_await r.recibir_async();
      // An empty inner value is the close, seen once the thread ends and its captured sender is
      // destroyed. Without it this loop would never finish.
      if (x.cancelada() || !*x) co_return;
      v.push_back(**x);
    }
  }(receptor, llegados));
  hilo.join();
  ASSERT_EQ(llegados.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(llegados[i], i);
}

TEST(CanalEntreHilos, ElEmisorDelRuntimeEsperaSitioQueLiberaUnHilo) {
  auto rt = kit::crear_runtime();
  ASSERT_TRUE(rt.ok());
  // With room for 2 and 50 values to send, the task has to wait whenever it gets ahead of the
  // thread, and each `recibir` frees a place.
  auto [emisor, receptor] = CanalEntreHilos<int>::crear(2);
  std::vector<int> recibidos;
  std::thread hilo([r = std::move(receptor), &recibidos]() mutable {
    while (auto v = r.recibir()) recibidos.push_back(*v);
  });
  // The sender is passed by value so that it dies with the coroutine. That closes the channel and
  // ends the thread's loop; otherwise `join` would hang.
  rt->bloquear([](CanalEntreHilos<int>::Emisor e) -> kit::Tarea<void> {
    for (int i = 0; i < 50; ++i) {
      auto enviado = co_await e.enviar(i);
      EXPECT_TRUE(!enviado.cancelada() && *enviado);
    }
  }(std::move(emisor)));
  hilo.join();
  ASSERT_EQ(recibidos.size(), 50u);
  EXPECT_EQ(recibidos.back(), 49);
}

TEST(CanalEntreHilos, UnaEsperaAbandonadaNoTomaNadaYElValorSigue) {
  auto rt = kit::crear_runtime();
  ASSERT_TRUE(rt.ok());
  auto [emisor, receptor] = CanalEntreHilos<int>::crear(1);
  // Nothing has been sent yet, so the 20 ms run out and the pending receive is abandoned. The 7
  // sent afterwards must not be lost to that dead wait.
  const bool a_tiempo = rt->bloquear(kit::con_plazo(20ms, [](CanalEntreHilos<int>::Receptor& r) -> kit::Tarea<void> {
    (void)co_await r.recibir_async();
  }(receptor)));
  EXPECT_FALSE(a_tiempo);
  ASSERT_TRUE(emisor.enviar_ya(7));
  EXPECT_FALSE(emisor.enviar_ya(8));  // lleno
  auto visto = receptor.mirar();
  ASSERT_TRUE(visto && *visto);
  EXPECT_EQ(**visto, 7);
  // Closing with a value still queued does not discard it: the first `intentar` yields 7 and only
  // the second reports the close.
  emisor.soltar();
  auto tomado = receptor.intentar();
  ASSERT_TRUE(tomado && *tomado);
  EXPECT_EQ(**tomado, 7);
  auto cerrado = receptor.intentar();
  // The outer optional says there is something to report, the inner one is empty because the
  // channel is closed. An empty outer one would mean nothing has arrived yet.
  ASSERT_TRUE(cerrado);
  EXPECT_FALSE(*cerrado);
}

}  // namespace
}  // namespace panel
