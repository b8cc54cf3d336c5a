/*
 * Checks when time moves and which timer notices get through. The first tests use the virtual
 * clock, which jumps to the next due time when `bloquear` finds nothing ready, stays put under
 * `poll`, and can also be advanced by hand. The parameterized ones run the same timer promises on
 * both the virtual and the system clock, so they use short real waits and lower bounds instead of
 * exact instants where time is measured.
 */
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "comun.hpp"
#include "kit/plazo.hpp"
#include "kit/reloj_virtual.hpp"
#include "kit/temporizador.hpp"

namespace kit::pruebas {
namespace {

using namespace std::chrono_literals;
using RelojVirtualPruebas = ConRuntime;

TEST_F(RelojVirtualPruebas, SaltaDeVencimientoEnVencimientoEnOrdenYASuHora) {
  const auto t0 = ahora();
  std::vector<std::pair<std::string, Instante>> despertares;
  // The coroutine reaches `this` through the closure, not through its own frame, so `dormilona`
  // must outlive the tasks it creates. The name and duration are copied into each frame.
  auto dormilona = [this](std::string nombre, Duracion d, auto& lista) -> Tarea<void> {
    if (co_await dormir(d)) lista.emplace_back(std::move(nombre), ahora());
  };
  lanzar(ex(), dormilona("treinta", 30ms, despertares));
  lanzar(ex(), dormilona("diez", 10ms, despertares));
  lanzar(ex(), dormilona("veinte", 20ms, despertares));
  lanzar(ex(), dormilona("otra de diez", 10ms, despertares));
  (void)rt_.bloquear(dormir(1h));
  // Tasks were launched as 30, 10, 20, 10: they wake by due time, and the two that tie at 10 ms
  // keep their launch order.
  const std::vector<std::pair<std::string, Instante>> esperados{
      {"diez", t0 + 10ms}, {"otra de diez", t0 + 10ms}, {"veinte", t0 + 20ms}, {"treinta", t0 + 30ms}};
  EXPECT_EQ(despertares, esperados);
  EXPECT_EQ(ahora(), t0 + 1h);
}

TEST_F(RelojVirtualPruebas, NoPasaMientrasHayaAlgoListoQueCorrer) {
  // Una tarea que cede el turno mil veces sin esperar a nada gana a un plazo
  // de un nanosegundo: el tiempo virtual solo corre cuando todo duerme.
  auto ocupada = []() -> Tarea<int> {
    // Each post leaves a handler ready at once, so the runtime is never idle and the clock has no
    // chance to jump to the 1 ns deadline.
    for (int i = 0; i < 1000; ++i) co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    co_return 7;
  };
  const auto t0 = ahora();
  EXPECT_EQ(rt_.bloquear(con_plazo(1ns, ocupada())), std::optional<int>(7));
  EXPECT_EQ(ahora(), t0);
}

TEST_F(RelojVirtualPruebas, LoYaVencidoAvisaEnLaSiguienteVueltaSinQueElRelojSalte) {
  std::vector<int> avisos;
  Temporizador vencido(ex()), justo(ex()), futuro(ex());
  vencido.armar(ahora() - 1s, [&] { avisos.push_back(1); });
  justo.armar(ahora(), [&] { avisos.push_back(2); });
  futuro.armar(ahora() + 1ns, [&] { avisos.push_back(3); });
  const auto t0 = ahora();
  rt_.contexto().poll();
  // Notice 3 is due 1 ns ahead, and `poll` does not make the clock jump to it.
  EXPECT_EQ(avisos, (std::vector<int>{1, 2}));
  EXPECT_EQ(ahora(), t0);
}

TEST_F(RelojVirtualPruebas, CadaRuntimeTieneSuReloj) {
  auto otro = std::move(crear_runtime_virtual().valor());
  (void)rt_.bloquear(dormir(5s));
  // Five seconds passed in the fixture's runtime, yet the other clock has not left its start.
  EXPECT_EQ(otro.reloj().ahora(), RelojVirtual::INICIO);
  EXPECT_EQ(&reloj_de(ex()), &rt_.reloj());
  EXPECT_NE(&reloj_de(otro.ejecutor()), &rt_.reloj());
}

// Avanzar a mano, entre dos vueltas del runtime: lo que vence por el camino
// despierta en la siguiente, y lo que vence después sigue dormido.
TEST_F(RelojVirtualPruebas, AvanzarAManoDespiertaLoVencidoYNadaMas) {
  const auto t0 = ahora();
  std::vector<std::string> despertares;
  auto dormilona = [](std::string nombre, Duracion d, auto& lista) -> Tarea<void> {
    if (co_await dormir(d)) lista.push_back(std::move(nombre));
  };
  lanzar(ex(), dormilona("cinco", 5s, despertares));
  lanzar(ex(), dormilona("veinte", 20s, despertares));
  rt_.contexto().poll();  // las dos duermen ya
  // The cast to a reference throws if the runtime carries another kind of clock, so the test
  // cannot go on with the wrong one.
  auto& reloj = dynamic_cast<RelojVirtual&>(rt_.reloj());
  reloj.avanzar(10s);
  EXPECT_EQ(ahora(), t0 + 10s);
  rt_.contexto().poll();
  EXPECT_EQ(despertares, std::vector<std::string>{"cinco"});
  (void)rt_.bloquear(dormir(1h));
  EXPECT_EQ(despertares, (std::vector<std::string>{"cinco", "veinte"}));
  // The one-hour sleep counts from the advanced time, t0 + 10 s; "veinte" fell due on the way, at
  // t0 + 20 s.
  EXPECT_EQ(ahora(), t0 + 10s + 1h);
}

// Lo que promete el temporizador vale igual con los dos relojes.
class Temporizadores : public ::testing::TestWithParam<bool> {
 protected:
  // The parameter picks the clock: true for virtual, false for the system's.
  Temporizadores() : rt_(std::move((GetParam() ? crear_runtime_virtual() : crear_runtime()).valor())) {}
  // Deja pasar `d` corriendo lo que venza entretanto.
  void pasar(Duracion d) { (void)rt_.bloquear(dormir(d)); }
  Runtime rt_;
};

TEST_P(Temporizadores, CancelarOVolverAArmarQuitaElAvisoAnteriorAunqueYaVenciera) {
  std::vector<std::string> avisos;
  Temporizador t(rt_.ejecutor());
  t.armar(rt_.reloj().ahora() + 2ms, [&] { avisos.push_back("cancelado"); });
  t.cancelar();
  // Waits well beyond the 2 ms due time, so a notice that survived the cancel would show up here.
  pasar(5ms);
  EXPECT_TRUE(avisos.empty());

  // Vencido y con su aviso ya a la cola: volver a armarlo lo quita igual.
  t.armar(rt_.reloj().ahora(), [&] { avisos.push_back("sustituido"); });
  pasar(1ms);
  t.armar(rt_.reloj().ahora() - 1ms, [&] { avisos.push_back("primero"); });
  // Each arming has its own turn, and `llego` discards a notice whose turn is no longer current,
  // even if its wait ended without error. That is why "primero", already due when armed, never
  // appears.
  t.armar(rt_.reloj().ahora() + 2ms, [&] { avisos.push_back("segundo"); });
  pasar(5ms);
  EXPECT_EQ(avisos, (std::vector<std::string>{"sustituido", "segundo"}));

  {
    Temporizador muere(rt_.ejecutor());
    muere.armar(rt_.reloj().ahora(), [&] { avisos.push_back("destruido"); });
  }
  // The pending notice shares ownership of the mark, so it can still check its turn after the
  // timer is gone.
  pasar(2ms);
  EXPECT_EQ(avisos.size(), 2u);
}

TEST_P(Temporizadores, UnVencimientoYaPasadoAvisaLuegoYNoDentroDeArmar) {
  bool avisado = false;
  Temporizador t(rt_.ejecutor());
  t.armar(rt_.reloj().ahora() - 1s, [&] { avisado = true; });
  // `armar` returns before any notice runs, even for a time already past, so callers need not
  // expect their callback to run in the middle of the call.
  EXPECT_FALSE(avisado);
  pasar(1ms);
  EXPECT_TRUE(avisado);
}

TEST_P(Temporizadores, EsperarHastaLlegaOSeCancelaConElTemporizador) {
  Temporizador t(rt_.ejecutor());
  const auto fin = rt_.reloj().ahora() + 3ms;
  EXPECT_FALSE(rt_.bloquear(t.esperar_hasta(fin)).cancelada());
  // Not an equality: the system clock may wake the task somewhat after the due time.
  EXPECT_GE(rt_.reloj().ahora(), fin);

  std::optional<Cancelable<void>> visto;
  lanzar(rt_.ejecutor(), [](Temporizador& t, Instante fin, auto& visto) -> Tarea<void> {
    visto.emplace(co_await t.esperar_hasta(fin));
  }(t, rt_.reloj().ahora() + 1h, visto));
  rt_.contexto().poll();
  EXPECT_FALSE(visto);
  t.cancelar();
  // Cancelling does not resume the task on the spot; it sees the result in this round, with its
  // hour still far from over.
  rt_.contexto().poll();
  ASSERT_TRUE(visto);
  EXPECT_TRUE(visto->cancelada());
}

// Runs each `TEST_P` twice and names the instances after the clock, so a failure tells which one
// broke.
INSTANTIATE_TEST_SUITE_P(Relojes, Temporizadores, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "virtual" : "del_sistema"); });

}  // namespace
}  // namespace kit::pruebas
