// El cliente del gestor de servicios sobre el gestor modelo y un runtime con
// el reloj virtual: las esperas entre sondeos no cuestan tiempo de verdad.

#include <gtest/gtest.h>

#include "kit/reloj_virtual.hpp"
#include "tavro_windows/control_servicio.hpp"
#include "tavro_windows/control_servicio_modelo.hpp"
#include "tavro_windows/servicio.hpp"

namespace tavro::windows::servicio {
namespace {

using std::chrono::milliseconds;

// Each test gets its own runtime, model manager and Entorno, built in this order because scm takes
// the clock of rt and e refers to both. Model and client share that one virtual clock, so the
// sleeps the model records and the time read from rt.reloj() agree.
class Control : public ::testing::Test {
 protected:
  kit::Runtime rt = std::move(kit::crear_runtime_virtual().valor());
  ModeloDeServicios scm{rt.reloj()};
  Entorno e{scm, rt};
  // Runs once the locals of the test body are gone, so a handle still counted here was left open
  // on some path, failing ones included.
  void TearDown() override { EXPECT_EQ(scm.manejadores_abiertos(), 0u) << "manejador sin cerrar"; }
};

// With no service registered only arrancar fails. The others already have what they were asked
// for: nothing to stop, nothing to delete, nothing to wait for.
TEST_F(Control, SinRegistrar) {
  auto a = arrancar(e, std::nullopt);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().texto(), "el servicio no existe");
  EXPECT_TRUE(a.error().tiene_categoria(Categoria::no_encontrado));
  EXPECT_EQ(detener(e).valor(), false);
  EXPECT_EQ(existe(e).valor(), false);
  EXPECT_TRUE(borrar(e).ok());
  EXPECT_TRUE(esperar_detenido(e).ok());
}

TEST_F(Control, ArrancarYaEnMarchaYConArgumento) {
  auto& s = scm.registrar("tavro");
  EXPECT_TRUE(existe(e).valor());
  ASSERT_TRUE(arrancar(e, std::string("olvidar")).ok());
  ASSERT_TRUE(arrancar(e, std::nullopt).ok());  // ya en marcha: 1056 es éxito
  // The second start succeeds without adding a launch, so the argument of the first is the only
  // one recorded.
  ASSERT_EQ(s.arranques.size(), 1u);
  EXPECT_EQ(s.arranques[0], std::vector<std::u16string>{u"olvidar"});
}

TEST_F(Control, DetenerDiceSiParoAlgo) {
  auto& s = scm.registrar("tavro");
  EXPECT_EQ(detener(e).valor(), false);  // detenido: falso enseguida
  EXPECT_TRUE(scm.suenos().empty());
  scm.olvidar_suenos();
  s.estado = EN_MARCHA;
  s.tarda_en_parar = milliseconds(2500);
  EXPECT_EQ(detener(e).valor(), true);
  EXPECT_EQ(s.estado, DETENIDO);
  // At 1 s and 2 s the service is still stopping and the poll at 3 s finds it stopped: 2500 ms
  // cost three whole sleeps.
  EXPECT_EQ(scm.suenos(), (std::vector<milliseconds>{milliseconds(1000), milliseconds(1000), milliseconds(1000)}));
}

// La regla de sondeo: una décima de la pista de espera, entre 1 s y 10 s.
TEST_F(Control, IntervaloDeSondeo) {
  // A tenth of 300000 is 30000, cut to 10000; 0 and 5000 give 0 and 500, raised to 1000; 20000
  // gives 2000 and stays as it is.
  const std::pair<std::uint32_t, milliseconds> casos[] = {
      {300000, milliseconds(10000)}, {0, milliseconds(1000)}, {5000, milliseconds(1000)}, {20000, milliseconds(2000)}};
  for (const auto& [pista, intervalo] : casos) {
    scm.olvidar_suenos();
    auto& s = scm.registrar("tavro");
    s.estado = EN_MARCHA;
    s.espera_ms = pista;
    // Three exact intervals, so the stop is seen on the third poll and three equal sleeps are
    // recorded.
    s.tarda_en_parar = intervalo * 3;
    EXPECT_EQ(detener(e).valor(), true) << pista;
    EXPECT_EQ(scm.suenos(), std::vector<milliseconds>(3, intervalo)) << pista;
  }
}

TEST_F(Control, ParadaAtascadaVenceEntre60Y70Segundos) {
  for (std::uint32_t pista : {0u, 300000u}) {
    scm.olvidar_suenos();
    auto& s = scm.registrar("tavro");
    s.estado = EN_MARCHA;
    s.espera_ms = pista;
    // With no duration the model never finishes stopping, so only the time limit can end the wait.
    s.tarda_en_parar.reset();
    const auto inicio = rt.reloj().ahora();
    auto r = detener(e);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().texto(), "el servicio no se detuvo a tiempo");
    EXPECT_TRUE(r.error().tiene_categoria(Categoria::plazo_agotado));
    const auto pasado = rt.reloj().ahora() - inicio;
    // The limit is noticed only after a sleep, so the wait overshoots 60 s by up to one interval:
    // with 10 s polls it ends at 70 s.
    EXPECT_GT(pasado, milliseconds(60000)) << pista;
    EXPECT_LE(pasado, milliseconds(70000)) << pista;
    s.estado = DETENIDO;
  }
}

TEST_F(Control, DetenidoJustoTrasElLimiteVale) {
  auto& s = scm.registrar("tavro");
  s.estado = EN_MARCHA;
  s.espera_ms = 300000;
  s.tarda_en_parar = milliseconds(70000);  // lo informa en el sondeo que sigue al límite
  // The state read after the last sleep counts before the limit does; otherwise a service that did
  // stop would be reported as timed out.
  EXPECT_EQ(detener(e).valor(), true);
}

TEST_F(Control, EsperarDetenido) {
  auto& s = scm.registrar("tavro");
  s.estado = EN_MARCHA;
  s.tarda_en_parar = milliseconds(1500);
  {  // la parada la pidió otro

    // The stop goes straight to the manager, so esperar_detenido below has to follow a stop that
    // it did not request.
    auto abierto = abrir(e, "tavro", ACCESO_DETENER);
    ASSERT_TRUE(scm.pedir_parada(abierto.valor()->manejador()).ok());
  }
  EXPECT_TRUE(esperar_detenido(e).ok());
  EXPECT_EQ(s.estado, DETENIDO);
}

TEST_F(Control, BorrarYErroresDelSistema) {
  scm.registrar("tavro");
  ASSERT_TRUE(borrar(e).ok());
  EXPECT_EQ(existe(e).valor(), false);
  scm.registrar("tavro");
  scm.negar_acceso(true);
  // The service is registered again by now, so a denied query has to surface as system error 5 and
  // not as false, which would mean that it does not exist.
  EXPECT_EQ(existe(e).error().externo().codigo_sistema, 5);
  EXPECT_EQ(detener(e).error().externo().codigo_sistema, 5);
  for (auto r : {arrancar(e, std::nullopt), borrar(e), esperar_detenido(e)}) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().externo().codigo_sistema, 5);
  }
}

TEST_F(Control, ConfigurarEnOrden) {
  auto& s = scm.registrar("tavro");
  {
    auto abierto = abrir(e, "tavro", ACCESO_CONFIGURAR);
    ASSERT_TRUE(configurar(e, abierto.valor()->manejador(), "Tavro: red privada cifrada entre tus equipos",
                           {"SeTcbPrivilege", "SeChangeNotifyPrivilege"}).ok());
    auto otro = abrir(e, "tavro", ACCESO_CONFIGURAR);
    ASSERT_TRUE(configurar(e, otro.valor()->manejador(), "x", {}).ok());
  }
  // Each call to configurar writes five settings in a fixed order: 0 to 4 come from the first call
  // and 5 to 9 from the second.
  ASSERT_EQ(s.configuracion.size(), 10u);
  EXPECT_EQ(std::get<Descripcion>(s.configuracion[0]).texto, u"Tavro: red privada cifrada entre tus equipos");
  const auto& a = std::get<AccionesDeFallo>(s.configuracion[1]);
  EXPECT_EQ(a.reinicio_s, 86400u);
  EXPECT_EQ(a.acciones, (std::vector<AccionDeFallo>{{1, 5000}, {1, 30000}, {1, 60000}}));
  EXPECT_TRUE(std::get<FallosSinCaida>(s.configuracion[2]).activo);
  EXPECT_EQ(std::get<TipoDeSid>(s.configuracion[3]).tipo, 1u);
  // The length is explicit because the text holds NULs: 14 + 1 and 23 + 1 characters, plus the
  // closing NUL, make 40.
  EXPECT_EQ(std::get<PrivilegiosRequeridos>(s.configuracion[4]).multicadena,
            std::u16string(u"SeTcbPrivilege\0SeChangeNotifyPrivilege\0\0", 40));
  // An empty list is still written, as the closing NUL alone, instead of being skipped.
  EXPECT_EQ(std::get<PrivilegiosRequeridos>(s.configuracion[9]).multicadena, std::u16string(1, u'\0'));
}

}  // namespace
}  // namespace tavro::windows::servicio
