// El actor del vigilante sobre el reloj virtual, con avisos que pone la
// prueba y un estado que la prueba cambia: las ráfagas, el rebote, lo que se
// publica y el final.

#include <memory>

#include "comun.hpp"
#include "kit/reloj_virtual.hpp"
#include "lindero/netmon.hpp"

namespace lindero::pruebas {
namespace {

using netmon::Aviso;

// Shared between the test and the callbacks given to the monitor: the test writes estado, the
// monitor reads it and raises lecturas. avisos is filled when the monitor registers for
// notifications, and resetting it drops the test's sending end.
struct Fuente {
  interfaces::State estado;
  std::size_t lecturas = 0;
  std::optional<kit::Emisor<Aviso>> avisos;
};

// Two results differ just in the route name, so another name is enough for a re-read to count as a
// change.
interfaces::State con_ruta(std::string ruta) {
  interfaces::State s;
  s.have_v4 = true;
  s.default_route_interface = std::move(ruta);
  return s;
}

// Puts the test in the place of the system. The monitor receives a function that reads the state
// and another that hands over the sender of notifications. A test changes the state, sends
// notifications and advances the clock with esperar; what the actor publishes arrives at lector_,
// and what it logs at registros_.
class Vigilante : public ::testing::Test {
 protected:
  void SetUp() override {
    fuente_->estado = con_ruta("eth0");
    // The callbacks copy this shared_ptr, so the source lives as long as any of them does, even
    // after the fixture lets go of its own.
    auto f = fuente_;
    auto m = netmon::crear_con(
        rt_.ejecutor(),
        [f] {
          ++f->lecturas;
          return f->estado;
        },
        [f](const kit::Ejecutor&, kit::Emisor<Aviso> e) -> tavro::Resultado<std::unique_ptr<netmon::RegistroAvisos>> {
          f->avisos = std::move(e);
          return std::make_unique<netmon::RegistroAvisos>();
        });
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use monitor_
    // and lector_ without checking them.
    ASSERT_TRUE(m.ok());
    monitor_.emplace(std::move(*m));
    lector_.emplace(monitor_->estado());
  }
  // Sends without waiting, so the notifications pile up in the channel until esperar lets the
  // actor run.
  void avisar(int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(fuente_->avisos->intentar_enviar(Aviso{}), kit::Envio::enviado);
  }
  void esperar(kit::Duracion d) { (void)rt_.bloquear(kit::dormir(d)); }

  // Declared first so that it is destroyed last: the registered logger points to this object, and
  // the monitor and the runtime may still log while they shut down.
  Registros registros_;
  kit::Runtime rt_ = std::move(kit::crear_runtime_virtual().valor());
  std::shared_ptr<Fuente> fuente_ = std::make_shared<Fuente>();
  std::optional<netmon::MonitorRed> monitor_;
  std::optional<netmon::LectorEstado> lector_;
};

constexpr const char* ACTOR = "lindero::netmon::actor";

// The last of the 20 notifications goes out 95 ms after the first. The first check comes at 344
// ms, so a wait counted from the first notification would already have re-read; still having one
// read proves that each notification restarts the wait.
TEST_F(Vigilante, UnaRafagaEsUnaSolaRelecturaTrasElUltimoAviso) {
  EXPECT_EQ(fuente_->lecturas, 1u);  // el primer estado, al crearlo
  fuente_->estado = con_ruta("eth1");
  for (int i = 0; i < 20; ++i) {
    avisar(1);
    esperar(5ms);
  }
  // 249 ms tras el último aviso aún no se releyó; a los 250 ms, sí, una vez.
  esperar(244ms);
  EXPECT_EQ(fuente_->lecturas, 1u);
  EXPECT_EQ(registros_.contar(Nivel::traza, ACTOR, "potential change"), 0u);
  esperar(2ms);
  EXPECT_EQ(fuente_->lecturas, 2u);
  EXPECT_EQ(registros_.contar(Nivel::traza, ACTOR, "potential change"), 1u);
  auto nuevo = lector_->intentar();
  ASSERT_TRUE(nuevo);
  EXPECT_EQ(nuevo->default_route_interface, "eth1");
  EXPECT_EQ(lector_->version_vista(), 2u);
  esperar(10s);
  EXPECT_FALSE(lector_->intentar()) << "una ráfaga publicó dos veces";
}

// The re-read does happen, hence two reads, but the state equals the previous one and the version
// stays at 1.
TEST_F(Vigilante, UnaRelecturaSinCambiosNoPublica) {
  avisar(3);
  esperar(1s);
  EXPECT_EQ(fuente_->lecturas, 2u);
  EXPECT_EQ(registros_.contar(Nivel::depuracion, ACTOR, "no changes detected"), 1u);
  EXPECT_FALSE(lector_->intentar());
  EXPECT_EQ(lector_->version_vista(), 1u);
}

TEST_F(Vigilante, LaPeticionDelDuenoTambienRelee) {
  fuente_->estado = con_ruta("wlan0");
  ASSERT_TRUE(rt_.bloquear(monitor_->avisar_cambio()).ok());
  // Two layers to check: an empty optional means the deadline passed, and cancelada means the wait
  // ended without a new state.
  auto nuevo = rt_.bloquear(kit::con_plazo(10s, lector_->cambio()));
  ASSERT_TRUE(nuevo && !nuevo->cancelada());
  EXPECT_EQ((**nuevo).default_route_interface, "wlan0");
  EXPECT_EQ(registros_.contar(Nivel::traza, ACTOR, "external network activity detected"), 1u);
}

// Con la cola de avisos llena, el que sobra se tira, y la relectura llega igual.
TEST_F(Vigilante, LaColaLlenaTiraElAvisoQueSobraYSeRelee) {
  fuente_->estado = con_ruta("eth7");
  // There is no esperar between sends, so nothing empties the channel and the next one finds it
  // full. The whole queue then collapses into a single re-read.
  for (std::size_t i = 0; i < netmon::CAPACIDAD_CANAL; ++i) ASSERT_EQ(fuente_->avisos->intentar_enviar(Aviso{}), kit::Envio::enviado);
  EXPECT_EQ(fuente_->avisos->intentar_enviar(Aviso{}), kit::Envio::llena);
  esperar(1s);
  EXPECT_EQ(fuente_->lecturas, 2u);
  EXPECT_TRUE(lector_->intentar());
}

// lector_ is still alive here, so holding a reader does not keep the actor running.
TEST_F(Vigilante, SoltarElMonitorTerminaElActor) {
  monitor_.reset();
  esperar(1s);
  EXPECT_EQ(registros_.contar(Nivel::depuracion, ACTOR, "shutting down, actor receiver gone"), 1u);
  EXPECT_TRUE(fuente_->avisos->cerrada()) << "los avisos siguen registrados";
  // Terminado, ni un aviso más se publica.
  fuente_->estado = con_ruta("eth9");
  EXPECT_NE(fuente_->avisos->intentar_enviar(Aviso{}), kit::Envio::enviado);
  esperar(1s);
  EXPECT_FALSE(lector_->intentar());
}

// The opposite end: the monitor still exists, but its notifications have no sender left. The wait
// lets the actor notice and finish, after which a request from the owner fails instead of hanging.
TEST_F(Vigilante, SinAvisosDelSistemaElActorTermina) {
  fuente_->avisos.reset();
  esperar(1s);
  EXPECT_EQ(registros_.contar(Nivel::depuracion, ACTOR, "shutting down, network monitor receiver gone"), 1u);
  auto r = rt_.bloquear(monitor_->avisar_cambio());
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(netmon::es_canal_cerrado(r.error()));
  EXPECT_EQ(r.error().texto(), "channel closed");
}

// Por la clase del error, en cualquier eslabón: antes solo contaba el texto
// del más externo, y un contexto encima lo escondía.
TEST(VigilanteCanalCerrado, SeReconocePorSuClaseConOSinContexto) {
  EXPECT_EQ(netmon::error_canal_cerrado().texto(), "channel closed");
  EXPECT_TRUE(netmon::es_canal_cerrado(netmon::error_canal_cerrado()));
  EXPECT_TRUE(netmon::es_canal_cerrado(netmon::error_canal_cerrado().contexto("avisar")));
  EXPECT_FALSE(netmon::es_canal_cerrado(tavro::Error::mensaje("channel closed")));
  EXPECT_FALSE(netmon::es_canal_cerrado(tavro::Error::mensaje("actor error")));
}

// The limit itself is excluded: exactly 22500 ms is still a late tick, and one nanosecond more is
// a jump.
TEST(VigilanteSalto, MasDeTicYMedioEntreDosTicsEsUnSueno) {
  using std::chrono::nanoseconds;
  EXPECT_FALSE(netmon::es_salto(22500ms));
  EXPECT_TRUE(netmon::es_salto(22500ms + nanoseconds(1)));
  EXPECT_FALSE(netmon::es_salto(netmon::TIC));
  EXPECT_FALSE(netmon::es_salto(kit::Duracion::zero()));
}

// The text runs from the outermost link to the cause: sobre places "IO" over "sin netlink", and
// crear_con adds "actor error" in front.
TEST(VigilanteCreacion, UnFalloAlRegistrarLosAvisosEsUnErrorDelActor) {
  auto rt = std::move(kit::crear_runtime_virtual().valor());
  auto m = netmon::crear_con(
      rt.ejecutor(), [] { return interfaces::State{}; },
      [](const kit::Ejecutor&, kit::Emisor<Aviso>) -> tavro::Resultado<std::unique_ptr<netmon::RegistroAvisos>> {
        return tavro::Error::mensaje("IO").sobre(tavro::Error::mensaje("sin netlink"));
      });
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().texto(), "actor error: IO: sin netlink");
}

}  // namespace
}  // namespace lindero::pruebas
