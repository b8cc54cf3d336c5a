#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "kit/plazo.hpp"
#include "kit/runtime.hpp"
#include "windows/sistema/senales.hpp"

namespace tavro::sistema {
namespace {

using namespace std::chrono_literals;

// Lo que espera una vez en un runtime nuevo: 0 parada, 1 recarga, 2 nada.
int una_espera(std::chrono::milliseconds plazo) {
  auto runtime = kit::crear_runtime();
  auto oyentes = escuchar_senales_de_parada(runtime->ejecutor());
  if (!oyentes.ok()) return 3;
  auto r = runtime->bloquear([](OyentesDeParada& o, std::chrono::milliseconds p) -> kit::Tarea<std::optional<bool>> {
    co_return co_await kit::con_plazo(p, esperar_senal(o));
  }(*oyentes, plazo));
  return !r ? 2 : *r ? 1 : 0;
}

// La bandera de parada no se quita nunca: cada caso corre en su proceso.
TEST(SenalDeParada, UnaParadaPedidaAntesDeLosOyentesSeVeAlPrimerEsperar) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        al_detener_servicio();
        std::exit(una_espera(30s));
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SenalDeParada, UnaParadaDesdeOtroHiloDespiertaATodos) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::thread otro([] {
          std::this_thread::sleep_for(50ms);
          al_detener_servicio();
        });
        const int r = una_espera(30s);
        otro.join();
        // Y sigue puesta: la siguiente espera también es parada.
        std::exit(r == 0 ? una_espera(30s) : 10 + r);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SenalDeParada, CtrlCEsUnaParadaComoLaDelServicio) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::thread otro([] {
          std::this_thread::sleep_for(50ms);
          ::kill(::getpid(), SIGINT);
        });
        const int r = una_espera(30s);
        otro.join();
        std::exit(r);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tavro::sistema
