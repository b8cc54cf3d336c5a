#include <gtest/gtest.h>

#include "canal/paquetes.hpp"
#include "canal/puentes.hpp"
#include "canal/tuberia_tun.hpp"
#include "comun.hpp"
#include "kit/plazo.hpp"

namespace tavro::canal {
namespace {

using namespace std::chrono_literals;
using prueba::Captura;
using prueba::DispositivoDePrueba;
using prueba::paquete;

TEST(Lote, ElBordeDe196609Bytes) {
  // Cuatro paquetes máximos listos a la vez: caben tres (196611 bytes tras el
  // tercero, más que el borde) y el cuarto empieza el lote siguiente.
  Lote lote;
  int dentro = 0;
  while (lote.admite_otro() && dentro < 4) {
    ASSERT_TRUE(lote.anadir(paquete(PAQUETE_MAXIMO)).ok());
    ++dentro;
  }
  EXPECT_EQ(dentro, 3);
  EXPECT_EQ(lote.bytes().size(), 196611u);

  // Un lote de justo 196609 bytes todavía toma otro.
  Lote justo;
  ASSERT_TRUE(justo.anadir(paquete(PAQUETE_MAXIMO)).ok());
  ASSERT_TRUE(justo.anadir(paquete(PAQUETE_MAXIMO)).ok());
  ASSERT_TRUE(justo.anadir(paquete(196609 - 2 * 65537 - 2)).ok());
  ASSERT_EQ(justo.bytes().size(), 196609u);
  EXPECT_TRUE(justo.admite_otro());
  ASSERT_TRUE(justo.anadir(paquete(PAQUETE_MAXIMO)).ok());
  EXPECT_EQ(justo.bytes().size(), 262146u);
  EXPECT_FALSE(justo.admite_otro());
}

TEST(Lote, CadaRegistroLlevaSuLargoEnBigEndian) {
  Lote lote;
  ASSERT_TRUE(lote.anadir(proto::Bytes{9, 8, 7}).ok());
  ASSERT_TRUE(lote.anadir({}).ok());
  EXPECT_EQ(proto::Bytes(lote.bytes().begin(), lote.bytes().end()), (proto::Bytes{0, 3, 9, 8, 7, 0, 0}));
  auto grande = lote.anadir(proto::Bytes(PAQUETE_MAXIMO + 1));
  ASSERT_FALSE(grande.ok());
  EXPECT_EQ(grande.error().texto(), "paquete demasiado grande");
}

// El monitor con su interfaz en memoria y sus dos puentes, y el proceso de red
// con su `TuberiaTun`, unidos por una tubería privada de verdad.
class Tuberia : public prueba::ConTuberia {
 protected:
  void SetUp() override {
    ConTuberia::SetUp();
    if (HasFatalFailure()) return;
    auto t = TuberiaAsincrona::registrar(ejecutor(), std::move(servidor_));
    ASSERT_TRUE(t.ok());
    monitor_ = std::move(t).valor();
    auto tun = TuberiaTun::desde_handle(ejecutor(), std::move(cliente_));
    ASSERT_TRUE(tun.ok());
    tun_.emplace(std::move(tun).valor());
    dispositivo_ = std::make_shared<DispositivoDePrueba>();
  }
  void TearDown() override {
    puentes_.reset();
    tun_.reset();
  }
  void lanzar_puentes() { puentes_.emplace(PuentesDePaquetes::lanzar(ejecutor(), dispositivo_, monitor_)); }
  std::optional<proto::Bytes> del_monitor() {
    return bloquear([](TuberiaTun& t) -> kit::Tarea<std::optional<proto::Bytes>> {
      auto r = co_await kit::con_plazo(30s, t.paquetes().recibir());
      if (!r || r->cancelada()) co_return std::nullopt;
      co_return std::move(**r);
    }(*tun_));
  }
  Resultado<std::size_t> al_monitor(const proto::Bytes& p) { return bloquear(tun_->escritor().escribir(p)); }

  std::shared_ptr<TuberiaAsincrona> monitor_;
  std::optional<TuberiaTun> tun_;
  std::shared_ptr<DispositivoDePrueba> dispositivo_;
  std::optional<PuentesDePaquetes> puentes_;
};

TEST_F(Tuberia, PaquetesMaximosYVaciosEnLosDosSentidos) {
  lanzar_puentes();
  for (const std::size_t largo : {std::size_t{0}, std::size_t{1}, PAQUETE_MAXIMO}) {
    SCOPED_TRACE(largo);
    dispositivo_->poner(paquete(largo, 3));
    auto llegado = del_monitor();
    ASSERT_TRUE(llegado.has_value());
    EXPECT_EQ(*llegado, paquete(largo, 3));

    ASSERT_TRUE(al_monitor(paquete(largo, 4)).ok());
    const auto antes = dispositivo_->enviados.size();
    bloquear(dispositivo_->esperar_enviados(antes + 1));
    EXPECT_EQ(dispositivo_->enviados.back(), paquete(largo, 4));
  }
}

TEST_F(Tuberia, UnPaqueteDe65536BytesCortaLaInterfazTrasEscribirElLote) {
  lanzar_puentes();
  dispositivo_->poner(paquete(100, 1));
  dispositivo_->poner(paquete(PAQUETE_MAXIMO + 1, 2));
  dispositivo_->poner(paquete(100, 3));
  auto primero = del_monitor();
  ASSERT_TRUE(primero.has_value());
  EXPECT_EQ(*primero, paquete(100, 1));
  (void)bloquear(kit::dormir(50ms));
  EXPECT_TRUE(Captura::del_proceso().contiene(
      "monitor WARN tavro::sistema: error al leer de la interfaz: paquete demasiado grande\n"));
  // El puente terminó: el tercero ya no se toma.
  EXPECT_EQ(dispositivo_->tomados, 2u);
}

TEST_F(Tuberia, UnEnvioQueFallaPierdeSoloEsePaquete) {
  lanzar_puentes();
  dispositivo_->fallar_envios = 1;
  dispositivo_->ocupada_una_vez = false;
  ASSERT_TRUE(al_monitor(paquete(60, 1)).ok());
  ASSERT_TRUE(al_monitor(paquete(60, 2)).ok());
  bloquear(dispositivo_->esperar_enviados(1));
  ASSERT_EQ(dispositivo_->enviados.size(), 1u);
  EXPECT_EQ(dispositivo_->enviados[0], paquete(60, 2));
  EXPECT_TRUE(Captura::del_proceso().contiene(
      "monitor TRACE tavro::sistema: no se pudo escribir en la interfaz: la interfaz no lo aceptó\n"));
  // Con la interfaz ocupada, el envío se hace esperando.
  dispositivo_->ocupada_una_vez = true;
  ASSERT_TRUE(al_monitor(paquete(60, 3)).ok());
  bloquear(dispositivo_->esperar_enviados(2));
  EXPECT_EQ(dispositivo_->enviados[1], paquete(60, 3));
  EXPECT_EQ(dispositivo_->envios_esperando, 1);
}

TEST_F(Tuberia, QuienDejaDeLeerFrenaAlOtroLadoSinPerderNada) {
  lanzar_puentes();
  constexpr std::uint32_t N = 5000;
  for (std::uint32_t i = 0; i < N; ++i) dispositivo_->poner(paquete(1280, i));
  // El proceso de red no lee: su cola se llena, deja de leer la tubería, la
  // tubería se llena y el puente deja de tomar paquetes de la interfaz.
  std::size_t antes = 0;
  do {
    antes = dispositivo_->tomados;
    (void)bloquear(kit::dormir(100ms));
  } while (dispositivo_->tomados != antes);
  EXPECT_LT(dispositivo_->tomados, N);
  EXPECT_GT(dispositivo_->tomados, PAQUETES_EN_COLA);
  for (std::uint32_t i = 0; i < N; ++i) {
    auto p = del_monitor();
    ASSERT_TRUE(p.has_value()) << i;
    ASSERT_EQ(*p, paquete(1280, i)) << i;
  }
}

TEST_F(Tuberia, MilesDePaquetesHaciaElMonitorLleganEnOrdenYEnteros) {
  // Más de los que caben en las colas y en la tubería: el escritor del
  // proceso de red espera hueco, y nada se pierde ni cambia de sitio.
  lanzar_puentes();
  constexpr std::uint32_t N = 5000;
  bloquear([](TuberiaTun& t) -> kit::Tarea<void> {
    auto escritor = t.escritor();
    for (std::uint32_t i = 0; i < N; ++i) {
      auto r = co_await escritor.escribir(paquete(i % 3 == 0 ? 64 : 1280, i));
      EXPECT_TRUE(r.ok()) << i;
    }
  }(*tun_));
  bloquear(dispositivo_->esperar_enviados(N));
  ASSERT_EQ(dispositivo_->enviados.size(), N);
  for (std::uint32_t i = 0; i < N; ++i) ASSERT_EQ(dispositivo_->enviados[i], paquete(i % 3 == 0 ? 64 : 1280, i)) << i;
}

TEST_F(Tuberia, ElProcesoDeRedTerminaAMedioRegistro) {
  // Sin TuberiaTun: el lado del proceso de red escribe medio largo y se cierra.
  tun_.reset();
  auto par = windows::crear_par_de_tuberias();
  ASSERT_TRUE(par.ok());
  auto m = TuberiaAsincrona::registrar(ejecutor(), std::move(par->servidor));
  auto r = TuberiaAsincrona::registrar(ejecutor(), std::move(par->cliente));
  ASSERT_TRUE(m.ok() && r.ok());
  monitor_ = *m;
  lanzar_puentes();
  const proto::Bytes medio{0};
  ASSERT_TRUE(bloquear((*r)->escribir_todo(medio)).ok());
  (*r)->cerrar();
  (void)bloquear(kit::dormir(50ms));
  EXPECT_TRUE(Captura::del_proceso().contiene(
      "monitor DEBUG tavro::sistema: el proceso de red ya no escribe en la interfaz: fin inesperado de los datos\n"));
}

TEST_F(Tuberia, TrasUnPaqueteDeMasLaEscrituraFallaSinEsperar) {
  ASSERT_TRUE(al_monitor(paquete(PAQUETE_MAXIMO + 1)).ok());  // se encola; la tarea escritora lo rechaza
  (void)bloquear(kit::dormir(20ms));
  auto r = al_monitor(paquete(10));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().codigo_de_sistema(), error_de_tuberia_rota().codigo_de_sistema());
}

TEST_F(Tuberia, AbortarLosPuentesCierraLaTuberia) {
  lanzar_puentes();
  puentes_->abortar();
  // El proceso de red ve el final de su tubería.
  auto p = del_monitor();
  EXPECT_FALSE(p.has_value() && !p->empty());
}

}  // namespace
}  // namespace tavro::canal
