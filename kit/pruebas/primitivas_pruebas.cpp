/*
 * Exercises the queue, the broadcast, the one-value slot, the semaphore, the runtime and the
 * random generator from a single thread. Tests start tasks with `lanzar`, move them forward with
 * `poll`, which runs what is ready without waiting, and read results with `bloquear`. Dropping an
 * endpoint or a permit is how they provoke closes and wake-ups, so the inner scopes that move an
 * object into `soltar` are part of the scenario.
 */
#include <chrono>
#include <string>
#include <vector>

#include "comun.hpp"
#include "kit/cola.hpp"
#include "kit/difusion.hpp"
#include "kit/ranura.hpp"
#include "kit/semaforo.hpp"
#include "kit/splitmix.hpp"

namespace kit::pruebas {
namespace {

using namespace std::chrono_literals;
using Cola = ConRuntime;

TEST_F(Cola, IntentarEnviarLlenaYCierreAlIrseElUltimoEmisor) {
  auto [tx, rx] = cola<int>(2);
  auto tx2 = tx;
  EXPECT_EQ(tx.intentar_enviar(1), Envio::enviado);
  EXPECT_EQ(tx2.intentar_enviar(2), Envio::enviado);
  EXPECT_EQ(tx.intentar_enviar(3), Envio::llena);
  { auto soltar = std::move(tx); }
  EXPECT_FALSE(tx2.cerrada());
  { auto soltar = std::move(tx2); }
  // Lo que quedaba se lee antes de ver el cierre.
  EXPECT_EQ(*rt_.bloquear(rx.recibir()), std::optional<int>(1));
  EXPECT_EQ(*rt_.bloquear(rx.recibir()), std::optional<int>(2));
  // The outer `*` unwraps the cancelable result; the empty optional inside it means closed and
  // drained, not cancelled.
  EXPECT_EQ(*rt_.bloquear(rx.recibir()), std::nullopt);
}

TEST_F(Cola, EnvioEsperadoDespiertaAlHaberHuecoYFallaAlIrseElReceptor) {
  auto [tx, rx] = cola<std::string>(1);
  ASSERT_EQ(tx.intentar_enviar("a"), Envio::enviado);
  std::vector<bool> resultados;
  lanzar(ex(), [](Emisor<std::string> t, std::vector<bool>& r) -> Tarea<void> {
    r.push_back(*co_await t.enviar("b"));  // espera hueco
    r.push_back(*co_await t.enviar("c"));  // el receptor se irá mientras espera
  }(tx, resultados));
  rt_.contexto().poll();
  // "a" fills the only slot, so the task is still suspended in its first send.
  EXPECT_TRUE(resultados.empty());
  EXPECT_EQ(*rt_.bloquear(rx.recibir()), std::optional<std::string>("a"));
  rt_.contexto().poll();
  // Reading "a" let "b" in, and "b" fills the slot again, so the task now sleeps sending "c".
  ASSERT_EQ(resultados.size(), 1u);
  { auto soltar = std::move(rx); }
  rt_.contexto().poll();
  EXPECT_EQ(resultados, (std::vector<bool>{true, false}));
  EXPECT_EQ(tx.intentar_enviar("d"), Envio::cerrada);
}

using Difusion = ConRuntime;

TEST_F(Difusion, ElSuscriptorLentoVeRetrasadoYSigueDesdeLaMasVieja) {
  auto difusor = std::make_unique<Difusor<int>>(2);
  auto lento = difusor->suscribir();
  auto al_dia = difusor->suscribir();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(difusor->enviar(i), 2u);
  auto r = *rt_.bloquear(lento.recibir());
  EXPECT_EQ(r.tipo, Recibido<int>::Tipo::retrasado);
  // With room for 2, sending 0 to 4 leaves 3 and 4; the lost ones are 0, 1 and 2.
  EXPECT_EQ(r.perdidas, 3u);
  EXPECT_EQ(rt_.bloquear(lento.recibir())->valor, std::optional<int>(3));
  EXPECT_EQ(rt_.bloquear(lento.recibir())->valor, std::optional<int>(4));
  difusor.reset();
  EXPECT_EQ(rt_.bloquear(lento.recibir())->tipo, Recibido<int>::Tipo::cerrada);
  // Cerrada la difusión, lo que quedaba sigue llegando antes del cierre.
  EXPECT_EQ(rt_.bloquear(al_dia.recibir())->tipo, Recibido<int>::Tipo::retrasado);
}

using Ranura = ConRuntime;

TEST_F(Ranura, ValorEmisorIdoYReceptorIdo) {
  {
    auto [tx, rx] = ranura<int>();
    EXPECT_TRUE(tx.enviar(7));
    EXPECT_EQ(*rt_.bloquear(rx.recibir()), std::optional<int>(7));
  }
  {
    auto [tx, rx] = ranura<int>();
    // The task owns the sender and ends without using it, so its destruction is what the receiver
    // sees.
    lanzar(ex(), [](RanuraEmisor<int>) -> Tarea<void> { co_return; }(std::move(tx)));
    EXPECT_EQ(*rt_.bloquear(rx.recibir()), std::nullopt);
  }
  {
    auto [tx, rx] = ranura<int>();
    { auto soltar = std::move(rx); }
    EXPECT_TRUE(tx.receptor_ido());
    EXPECT_FALSE(tx.enviar(1));
  }
}

using Semaforos = ConRuntime;

TEST_F(Semaforos, IntentarTomarSeAgotaYTomarEsperaAlPermisoDevuelto) {
  Semaforo s(2);
  auto a = s.intentar_tomar();
  auto b = s.intentar_tomar();
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(s.intentar_tomar());
  bool tomado = false;
  lanzar(ex(), [](Semaforo& sem, bool& t) -> Tarea<void> {
    auto p = co_await sem.tomar();
    t = true;
  }(s, tomado));
  rt_.contexto().poll();
  EXPECT_FALSE(tomado);
  a.reset();
  // Returning the permit only notifies the task; it needs this poll to run and take it.
  rt_.contexto().poll();
  EXPECT_TRUE(tomado);
  // `b` still holds the other of the two permits.
  EXPECT_EQ(s.libres(), 1u);  // el de la tarea ya volvió
}

TEST(Runtime, CrearYCorrerUnaTarea) {
  auto rt = crear_runtime();
  ASSERT_TRUE(rt.ok());
  EXPECT_EQ(rt->bloquear([]() -> Tarea<int> { co_return 41 + 1; }()), 42);
}

TEST(SplitMix, ValoresDeReferenciaYRetrasoEnRango) {
  // Salidas de referencia de SplitMix64 con semilla 0.
  SplitMix64 g(0);
  EXPECT_EQ(g.siguiente(), 0xE220A8397B1DCDAFULL);
  EXPECT_EQ(g.siguiente(), 0x6E789E6AA1B965F4ULL);
  EXPECT_EQ(g.siguiente(), 0x06C45D188009454FULL);
  // The state advances by plain additions modulo 2^64; the mixing affects the output and never
  // returns to the state.
  EXPECT_EQ(g.estado(), 3 * SplitMix64::INCREMENTO);
  SplitMix64 r(1234);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(r.retraso(0ns), 0ns);
  bool extremo = false;
  for (int i = 0; i < 1000; ++i) {
    // The draw is taken modulo 3 + 1, giving 0 to 3, so the maximum itself can come out. The fixed
    // seed makes the run repeatable.
    const auto d = r.retraso(3ns);
    ASSERT_LE(d, 3ns);
    extremo |= d == 3ns;
  }
  EXPECT_TRUE(extremo);
  // The mixing is one to one, so first outputs differ exactly when the seeds do.
  EXPECT_NE(SplitMix64::del_sistema().siguiente(), SplitMix64::del_sistema().siguiente());
}

}  // namespace
}  // namespace kit::pruebas
