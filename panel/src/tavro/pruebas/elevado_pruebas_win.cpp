// La ejecución elevada de verdad en Windows: ShellExecuteExW con "runas"
// arranca tavro.exe (bajo Wine no hay diálogo de elevación), que se conecta a
// las tres tuberías con nombre del panel; el panel comprueba que el cliente
// es el proceso lanzado y lee sus tramas.

#include <gtest/gtest.h>

#include <asio/experimental/awaitable_operators.hpp>

#include "kit/runtime.hpp"
#include "tavro/ejecutar_elevado.hpp"
#include "tavro/flujo_elevado.hpp"

namespace panel::tavro {
namespace {

ClienteServicio de_verdad() {
  ClienteServicio c;
  c.programa = TAVRO_EJECUTABLE;
  c.tuberia = std::string("\\\\.\\pipe\\tavro");
  return c;
}

class ElevadoWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    auto rt = kit::crear_runtime();
    ASSERT_TRUE(rt.ok());
    rt_.emplace(std::move(rt).valor());
  }
  std::optional<kit::Runtime> rt_;
};

TEST_F(ElevadoWindows, UnaOrdenDeLecturaDevuelveSusTramas) {
  auto r = rt_->bloquear(ejecutar_elevado(de_verdad(), {"redes"}, std::nullopt));
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_TRUE((*r)[0].salida.es<proto::TipoSalida::Redes>());
}

TEST_F(ElevadoWindows, UnaOrdenQueElPanelNoPuedePedirDaSuFrase) {
  // `estado` no es una orden del panel: el programa contesta con el código 5.
  auto r = rt_->bloquear(ejecutar_elevado(de_verdad(), {"estado"}, std::nullopt));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "El panel pidió una orden no permitida (¿versiones distintas de tavro y tavro-panel?).");
}

TEST_F(ElevadoWindows, ElFlujoReenviaLasTramasYAcaba) {
  auto [emisor_eventos, receptor_eventos] = canal_de_eventos();
  auto [emisor_respuestas, receptor_respuestas] = canal_de_respuestas();
  emisor_respuestas.soltar();
  std::vector<EventoElevado> eventos;
  auto leer = [](ReceptorEventos& r, std::vector<EventoElevado>& v) -> kit::Tarea<void> {
    for (;;) {
      auto x = co_await r.recibir_async();
      if (x.cancelada() || !*x) co_return;
      v.push_back(std::move(**x));
    }
  };
  using namespace asio::experimental::awaitable_operators;
  rt_->bloquear([](kit::Tarea<void> a, kit::Tarea<void> b) -> kit::Tarea<void> { co_await (std::move(a) && std::move(b)); }(
      flujo_elevado(de_verdad(), {"redes"}, std::nullopt, std::move(emisor_eventos), std::move(receptor_respuestas)),
      leer(receptor_eventos, eventos)));
  ASSERT_EQ(eventos.size(), 2u);
  EXPECT_TRUE(std::get<EventoElevado::Salida>(eventos[0].valor).salida.salida.es<proto::TipoSalida::Redes>());
  EXPECT_FALSE(std::get<EventoElevado::Fin>(eventos[1].valor).error.has_value());
}

TEST_F(ElevadoWindows, UnProgramaQueNoExisteNoSeLanza) {
  ClienteServicio c = de_verdad();
  c.programa = "Z:\\no\\existe\\tavro.exe";
  auto r = rt_->bloquear(ejecutar_elevado(c, {"redes"}, std::string("frase")));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("No se pudo ejecutar Z:\\no\\existe\\tavro.exe: ", 0), 0u) << r.error();
}

}  // namespace
}  // namespace panel::tavro
