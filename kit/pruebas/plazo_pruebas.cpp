#include <chrono>
#include <functional>
#include <string>

#include "comun.hpp"
#include "kit/cola.hpp"
#include "kit/difusion.hpp"
#include "kit/intervalo.hpp"
#include "kit/plazo.hpp"
#include "kit/ranura.hpp"
#include "kit/seleccion.hpp"
#include "kit/semaforo.hpp"

namespace kit::pruebas {
namespace {

using namespace std::chrono_literals;
using Plazos = ConRuntime;

TEST_F(Plazos, VencidoNoPierdeElElementoYATiempoDevuelveElValor) {
  auto [tx, rx] = cola<int>(4);
  const auto t0 = ahora();
  EXPECT_EQ(rt_.bloquear(con_plazo(10ms, rx.recibir())), std::nullopt);
  EXPECT_EQ(ahora(), t0 + 10ms);
  ASSERT_EQ(tx.intentar_enviar(5), Envio::enviado);
  const auto r = rt_.bloquear(con_plazo(1s, rx.recibir()));
  ASSERT_TRUE(r);
  EXPECT_EQ(**r, std::optional<int>(5));
  EXPECT_EQ(ahora(), t0 + 10ms);
  EXPECT_FALSE(rt_.bloquear(con_plazo(5ms, [](Tarea<Cancelable<void>> d) -> Tarea<void> {
    (void)co_await std::move(d);
  }(dormir(1s)))));
  EXPECT_EQ(ahora(), t0 + 15ms);
}

// Cada espera del kit, abandonada al vencer un plazo, termina con cancelada
// (no con una excepción) y sin tomar nada: lo que había sigue ahí.
TEST_F(Plazos, CadaEsperaDelKitAbandonadaDevuelveCanceladaSinTomarNada) {
  auto [tx, rx] = cola<int>(1);
  auto [tx_llena, rx_llena] = cola<int>(1);
  ASSERT_EQ(tx_llena.intentar_enviar(1), Envio::enviado);
  Difusor<int> difusor(4);
  auto suscriptor = difusor.suscribir();
  auto [rtx, rrx] = ranura<int>();
  Semaforo semaforo(0);
  Intervalo intervalo(ex(), 1h, false);
  Espera espera(ex());
  ListaEsperas lista;

  struct Caso {
    std::string nombre;
    std::function<Tarea<bool>()> esperar;  // true si vio cancelada
  };
  const std::vector<Caso> casos{
      {"recibir de una cola", [&]() -> Tarea<bool> { co_return (co_await rx.recibir()).cancelada(); }},
      {"enviar a una cola llena", [&]() -> Tarea<bool> { co_return (co_await tx_llena.enviar(2)).cancelada(); }},
      {"recibir de una difusión", [&]() -> Tarea<bool> { co_return (co_await suscriptor.recibir()).cancelada(); }},
      {"recibir de una ranura", [&]() -> Tarea<bool> { co_return (co_await rrx.recibir()).cancelada(); }},
      {"tomar un semáforo", [&]() -> Tarea<bool> { co_return (co_await semaforo.tomar()).cancelada(); }},
      {"el tic de un intervalo", [&]() -> Tarea<bool> { co_return (co_await intervalo.siguiente()).cancelada(); }},
      {"elegir", [&]() -> Tarea<bool> { co_return (co_await elegir(rx, suscriptor, intervalo)).cancelada(); }},
      {"dormir", [&]() -> Tarea<bool> { co_return (co_await dormir(1h)).cancelada(); }},
      {"una espera suelta", [&]() -> Tarea<bool> {
         Apunte apunte(lista, espera);
         co_return (co_await espera.esperar()).cancelada();
       }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    std::optional<bool> vio_cancelada;
    const auto t0 = ahora();
    const auto r = rt_.bloquear(con_plazo(10ms, [](const Caso& c, std::optional<bool>& vio) -> Tarea<int> {
      vio = co_await c.esperar();
      co_return 0;
    }(caso, vio_cancelada)));
    EXPECT_FALSE(r);
    EXPECT_EQ(vio_cancelada, std::optional<bool>(true));
    EXPECT_EQ(ahora(), t0 + 10ms);
  }
  // Nada se tomó ni se metió: la cola llena sigue con su único elemento y el
  // semáforo sin permisos; lo que llega luego se recibe.
  EXPECT_EQ(tx_llena.en_cola(), 1u);
  EXPECT_EQ(semaforo.libres(), 0u);
  ASSERT_EQ(tx.intentar_enviar(9), Envio::enviado);
  EXPECT_EQ(*rt_.bloquear(rx.recibir()), std::optional<int>(9));
  ASSERT_TRUE(rtx.enviar(3));
  EXPECT_EQ(*rt_.bloquear(rrx.recibir()), std::optional<int>(3));
}

// El elemento que llega en el mismo instante en que vence el plazo sale por
// el plazo o se queda en la cola, pero no se pierde, en los dos órdenes en que
// el reloj puede despertar al que envía y al plazo.
TEST_F(Plazos, UnElementoQueLlegaAlVencerElPlazoNoSePierde) {
  for (const bool emisor_primero : {true, false}) {
    SCOPED_TRACE(emisor_primero ? "el emisor se apuntó antes" : "el plazo se apuntó antes");
    auto [tx, rx] = cola<int>(1);
    const auto fin = ahora() + 10ms;
    auto emisor = [](Emisor<int> t, Instante fin) -> Tarea<void> {
      if (co_await dormir_hasta(fin)) (void)t.intentar_enviar(42);
    };
    std::optional<std::optional<Cancelable<std::optional<int>>>> salida;
    auto receptor = [](Receptor<int>& r, auto& salida) -> Tarea<void> {
      salida.emplace(co_await con_plazo(10ms, r.recibir()));
    };
    if (emisor_primero) lanzar(ex(), emisor(tx, fin));
    lanzar(ex(), receptor(rx, salida));
    rt_.contexto().poll();
    if (!emisor_primero) lanzar(ex(), emisor(tx, fin));
    (void)rt_.bloquear(dormir(1s));
    ASSERT_TRUE(salida);
    const bool por_el_plazo = salida->has_value() && !(**salida).cancelada() && ***salida == std::optional<int>(42);
    const auto en_cola = rx.intentar();
    const bool sigue_en_cola = en_cola && *en_cola == std::optional<int>(42);
    EXPECT_NE(por_el_plazo, sigue_en_cola);
  }
}

// Un plazo de fuera que vence abandona el de dentro: la tarea de dentro ve
// cancelada, y lo que espere después en la rama abandonada también, al
// momento (ni duerme su hora ni da vueltas).
TEST_F(Plazos, AbandonadoDesdeFueraLaRamaVeCanceladaEnCadaEsperaSiguiente) {
  auto [tx, rx] = cola<int>(1);
  int vueltas = 0;
  std::vector<std::string> visto;
  auto rama = [&]() -> Tarea<int> {
    for (;;) {
      ++vueltas;
      auto r = co_await con_plazo(1h, rx.recibir());
      if (!r) continue;  // venció el de dentro: no debe pasar
      if (!r->cancelada()) co_return 1;
      visto.push_back("recibir");
      if ((co_await dormir(1h)).cancelada()) visto.push_back("dormir");
      auto otro = co_await con_plazo(1h, rx.recibir());
      if (otro && otro->cancelada()) visto.push_back("otro plazo");
      co_return 2;
    }
  };
  const auto t0 = ahora();
  EXPECT_EQ(rt_.bloquear(con_plazo(5ms, rama())), std::nullopt);
  EXPECT_EQ(vueltas, 1);
  EXPECT_EQ(visto, (std::vector<std::string>{"recibir", "dormir", "otro plazo"}));
  EXPECT_EQ(ahora(), t0 + 5ms);
}

TEST_F(Plazos, ConTareaSinValorDiceSiLlegoATiempo) {
  auto dormir_sin_valor = [](Duracion d) -> Tarea<void> { (void)co_await dormir(d); };
  EXPECT_TRUE(rt_.bloquear(con_plazo(10ms, dormir_sin_valor(3ms))));
  EXPECT_FALSE(rt_.bloquear(con_plazo(3ms, dormir_sin_valor(10ms))));
}

// Lo mismo de verdad: el reloj del sistema vence los plazos por su cuenta.
using PlazosDelSistema = ConRuntimeDelSistema;

TEST_F(PlazosDelSistema, VencenYLlegan) {
  auto [tx, rx] = cola<int>(1);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(rt_.bloquear(con_plazo(5ms, rx.recibir())), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 5ms);
  EXPECT_FALSE(rt_.bloquear(dormir(1ms)).cancelada());
  ASSERT_EQ(tx.intentar_enviar(1), Envio::enviado);
  EXPECT_TRUE(rt_.bloquear(con_plazo(1s, rx.recibir())));
}

}  // namespace
}  // namespace kit::pruebas
