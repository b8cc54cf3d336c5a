#include <chrono>
#include <vector>

#include "comun.hpp"
#include "kit/intervalo.hpp"
#include "kit/plazo.hpp"

namespace kit::pruebas {
namespace {

using namespace std::chrono_literals;
using Intervalos = ConRuntime;

TEST_F(Intervalos, ElInmediatoVenceAlCrearloYElNormalTrasUnPeriodo) {
  const auto t0 = ahora();
  Intervalo inmediato(ex(), 1h, true);
  EXPECT_EQ(*rt_.bloquear(inmediato.siguiente()), t0);
  EXPECT_EQ(ahora(), t0);
  // El siguiente, un periodo después del previsto.
  EXPECT_EQ(*rt_.bloquear(inmediato.siguiente()), t0 + 1h);
  EXPECT_EQ(ahora(), t0 + 1h);

  const auto t1 = ahora();
  Intervalo normal(ex(), 20ms, false);
  EXPECT_EQ(*rt_.bloquear(normal.siguiente()), t1 + 20ms);
  EXPECT_EQ(ahora(), t1 + 20ms);
}

TEST_F(Intervalos, LosTicsTardiosNoSeSaltanNiCorrenLaCuenta) {
  const auto t0 = ahora();
  Intervalo intervalo(ex(), 20ms, false);
  EXPECT_EQ(*rt_.bloquear(intervalo.siguiente()), t0 + 20ms);
  // Tras dormir tres periodos y algo, los tres tics debidos salen sin esperar,
  // cada uno con su instante previsto; el siguiente, a su hora.
  ASSERT_TRUE(rt_.bloquear(dormir(65ms)));
  const auto t1 = ahora();
  std::vector<Instante> tics;
  for (int i = 0; i < 3; ++i) tics.push_back(*rt_.bloquear(intervalo.siguiente()));
  EXPECT_EQ(tics, (std::vector<Instante>{t0 + 40ms, t0 + 60ms, t0 + 80ms}));
  EXPECT_EQ(ahora(), t1);
  EXPECT_EQ(*rt_.bloquear(intervalo.siguiente()), t0 + 100ms);
  EXPECT_EQ(ahora(), t0 + 100ms);
}

TEST_F(Intervalos, UnPlazoQueVenceNoGastaElTic) {
  const auto t0 = ahora();
  Intervalo intervalo(ex(), 50ms, false);
  auto r = rt_.bloquear(con_plazo(30ms, intervalo.siguiente()));
  EXPECT_FALSE(r);
  EXPECT_EQ(*rt_.bloquear(intervalo.siguiente()), t0 + 50ms);
}

}  // namespace
}  // namespace kit::pruebas
