// La cuenta de rechazos y su muestra en el registro: cinco de una ráfaga,
// luego uno cada seis segundos, con un reloj que la prueba mueve.

#include <gtest/gtest.h>

#include <thread>

#include "kit/reloj_virtual.hpp"
#include "politica/cortafuegos.hpp"
#include "registro/pruebas/captura.hpp"

namespace tavro::politica {
namespace {

using namespace std::chrono_literals;

class Rechazos : public ::testing::Test {
 protected:
  void SetUp() override { registro->publicar_ids({1, 2}); }
  void rechazo(std::uint64_t filtro = 1, std::optional<DireccionIp> origen = DireccionIp::v4(10, 8, 0, 10)) {
    windows::EventoRechazo e;
    e.filtro = filtro;
    e.origen = origen;
    e.protocolo = 6;
    e.puerto = 22;
    Cortafuegos::al_rechazar(*registro, e);
  }
  std::size_t registrados() const { return captura.con("tavro rechazado").size(); }

  kit::RelojVirtual reloj;
  std::shared_ptr<RegistroRechazos> registro = RegistroRechazos::nuevo(reloj);
  registro::pruebas::Captura captura;
};

TEST_F(Rechazos, CincoDeUnaRafagaYLuegoUnoCadaSeisSegundos) {
  for (int i = 0; i < 100; ++i) rechazo();
  EXPECT_EQ(registro->rechazados(), 100u);
  EXPECT_EQ(registrados(), 5u);
  // A ritmo constante, uno por segundo: uno más cada seis.
  for (int s = 1; s <= 30; ++s) {
    reloj.avanzar(1s);
    rechazo();
    EXPECT_EQ(registrados(), 5u + static_cast<std::size_t>(s / 6)) << s;
  }
  EXPECT_EQ(registro->rechazados(), 130u);
}

TEST_F(Rechazos, TrasTreintaSegundosDeCalmaOtraRafagaDaCinco) {
  for (int i = 0; i < 20; ++i) rechazo();
  ASSERT_EQ(registrados(), 5u);
  reloj.avanzar(29s);
  for (int i = 0; i < 20; ++i) rechazo();
  // 29 s dan cuatro fichas, no cinco.
  EXPECT_EQ(registrados(), 9u);
  captura.vaciar();
  reloj.avanzar(30s);
  for (int i = 0; i < 20; ++i) rechazo();
  EXPECT_EQ(registrados(), 5u);
}

TEST_F(Rechazos, SoloCuentanLosIdsPublicados) {
  rechazo(3);
  EXPECT_EQ(registro->rechazados(), 0u);
  EXPECT_EQ(registrados(), 0u);
  // Sin origen se cuenta igual y sale como None.
  rechazo(2, std::nullopt);
  EXPECT_EQ(registro->rechazados(), 1u);
  EXPECT_EQ(captura.lineas(), std::vector<std::string>{"orden INFO tavro::politica::wfp: tavro rechazado origen=None "
                                                       "protocolo=Some(6) puerto=Some(22)\n"});
  // Una tabla nueva cambia qué cuenta.
  registro->publicar_ids({3});
  rechazo(1);
  rechazo(3);
  EXPECT_EQ(registro->rechazados(), 2u);
}

TEST_F(Rechazos, DesdeVariosHilosNoSePierdeNinguno) {
  // Los eventos llegan por los hilos de la plataforma, a la vez.
  std::vector<std::thread> hilos;
  for (int h = 0; h < 4; ++h)
    hilos.emplace_back([this] {
      for (int i = 0; i < 250; ++i) rechazo();
    });
  for (auto& h : hilos) h.join();
  EXPECT_EQ(registro->rechazados(), 1000u);
  EXPECT_EQ(registrados(), 5u);
}

}  // namespace
}  // namespace tavro::politica
