// El bucle de supervisión con procesos de red de prueba, en tiempo virtual:
// la espera que se dobla hasta 30 s y vuelve a 1 s tras una vida larga, el
// proceso perdido que no termina solo, las señales durante la espera, el
// relanzamiento por los ajustes de enlace y las peticiones de la API.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "dobles.hpp"
#include "identidad/declaracion.hpp"
#include "identidad/pruebas/red_de_prueba.hpp"
#include "kit/cola.hpp"
#include "kit/plazo.hpp"
#include "kit/ranura.hpp"
#include "kit/reloj_virtual.hpp"
#include "kit/runtime.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"
#include "tunel/monitor/supervisar.hpp"

namespace tavro::monitor::prueba {
namespace {

namespace ip = identidad::prueba;

// The count is in milliseconds, so the tests compare it with figures such as 6000 or 500 and
// divide by 1000 where they want whole seconds.
std::int64_t segundos(kit::Duracion d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

class Supervisar : public ::testing::Test {
 protected:
  Supervisar()
      : rt(std::move(kit::crear_runtime_virtual()).valor()),
        configuracion(Configuracion::con_directorio(carpeta.ruta())),
        monitor(estado_inicial()) {}

  identidad::EstadoRed estado_inicial() {
    auto e = red.vacio();
    (void)e.aplicar_declaracion(red.doc(), ip::T);
    return e;
  }

  // Corre el bucle con estos guiones mientras `prueba` hace lo suyo; la
  // prueba entera tiene un tope de tiempo virtual, que solo se agota si el
  // bucle se queda colgado.
  std::optional<Resultado<FinSupervision>> correr(std::deque<Guion> guiones,
                                                  std::function<kit::Tarea<void>()> prueba = nullptr) {
    LanzaderaDePrueba lanzadera(rt.ejecutor(), std::move(guiones), registro);
    // The same key that the test of link settings revokes, which is why the loop takes that
    // revocation as its own.
    const auto llave = ip::llaves(7);
    auto bucle = [&]() -> kit::Tarea<Resultado<FinSupervision>> {
      co_return co_await supervisar(EntradasSupervision{.monitor = monitor,
                                                        .configuracion = configuracion,
                                                        .llave = std::span<const std::uint8_t, 32>(llave.semilla),
                                                        .ipv4_instalada = false,
                                                        .lanzadera = lanzadera,
                                                        .equipo = llave.publica,
                                                        .ipv4_en_la_red = std::nullopt,
                                                        .esperar_senal = senales.esperar(),
                                                        .espera = espera});
    };
    // Started before the blocking call below, on the same executor, so that the test body and the
    // loop take turns; started after it, nobody would be there to send the signal.
    if (prueba) kit::lanzar(rt.ejecutor(), prueba());
    // Gives nothing when the two virtual hours run out, so each test checks has_value() before it
    // reads the result of the loop.
    return rt.bloquear(kit::con_plazo(std::chrono::hours(2), bucle()));
  }

  // Espera en tiempo virtual hasta que haya `n` lanzamientos.
  kit::Tarea<void> hasta_lanzamientos(std::size_t n) {
    while (registro.lanzamientos.size() < n) (void)co_await kit::dormir(100ms);
  }

  // The order of these members counts, since C++ initialises them as declared: configuracion reads
  // carpeta.ruta() and estado_inicial() uses red to build monitor, so carpeta and red must stay
  // above them.
  pruebas::CarpetaTemporal carpeta;
  kit::Runtime rt;
  ip::RedDePrueba red;
  Configuracion configuracion;
  Monitor monitor;
  Registro registro;
  SenalesDePrueba senales;
  kit::Duracion espera = PRIMERA_ESPERA;
};

struct CasoDeEspera {
  const char* nombre;
  std::vector<int> vidas_s;    // lo que vive cada proceso antes de salir
  std::vector<int> esperas_s;  // la espera que debe ver cada relanzamiento
};

class Esperas : public Supervisar, public ::testing::WithParamInterface<CasoDeEspera> {};

TEST_P(Esperas, SeDoblanHasta30YVuelvenA1TrasUnaVidaLarga) {
  const auto& caso = GetParam();
  std::deque<Guion> guiones;
  for (int v : caso.vidas_s) guiones.push_back(Guion{std::chrono::seconds(v)});
  auto fin = correr(guiones, [&]() -> kit::Tarea<void> {
    // One launch more than there are lives, because a wait can be measured only once the launch
    // that follows it has been recorded.
    co_await hasta_lanzamientos(caso.vidas_s.size() + 1);
    senales.parar();
  });
  ASSERT_TRUE(fin.has_value()) << "el bucle se quedó colgado";
  ASSERT_TRUE(fin->ok()) << fin->error().texto();
  EXPECT_TRUE(std::holds_alternative<Parada>(**fin));
  ASSERT_EQ(registro.lanzamientos.size(), caso.vidas_s.size() + 1);
  std::vector<int> vistas;
  // Takes the life off the gap between two launches and keeps the wait. With launches 304 s apart
  // and a life of 300 s it gives 4; the integer division drops any fraction of a second.
  for (std::size_t i = 0; i + 1 < registro.lanzamientos.size(); ++i)
    vistas.push_back(static_cast<int>(
        segundos(registro.lanzamientos[i + 1] - registro.lanzamientos[i] - std::chrono::seconds(caso.vidas_s[i])) /
        1000));
  EXPECT_EQ(vistas, caso.esperas_s);
}

// In the first case 16 s doubles to 32 and is cut to 30. The other two mark the limit: 300 s is
// not above VIDA_QUE_REINICIA_LA_ESPERA, so the third wait stays at 4 and the fourth is 8; 301 s
// is above it, so they are 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Monitor, Esperas,
    ::testing::Values(CasoDeEspera{"MuereSiempre", {0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 4, 8, 16, 30, 30, 30}},
                      CasoDeEspera{"Vive300Justos", {0, 0, 300, 0}, {1, 2, 4, 8}},
                      CasoDeEspera{"Vive301", {0, 0, 301, 0}, {1, 2, 1, 2}}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(Supervisar, UnProcesoPerdidoQueSigueVivoSeTerminaALos5s) {
  // Cierra su canal y no sale nunca solo: sin el plazo, el bucle esperaría su
  // final para siempre.
  auto fin = correr({Guion{std::nullopt, true}}, [&]() -> kit::Tarea<void> {
    co_await hasta_lanzamientos(2);
    senales.parar();
  });
  ASSERT_TRUE(fin.has_value()) << "el bucle se quedó esperando al proceso perdido";
  ASSERT_TRUE(fin->ok()) << fin->error().texto();
  // One forced end only: esperar_perdido calls terminar_trabajo on the first process, while a stop
  // signal goes through terminar().
  EXPECT_EQ(registro.terminados_a_la_fuerza, 1);
  ASSERT_EQ(registro.lanzamientos.size(), 2u);
  // 5 s de plazo y la primera espera de 1 s.
  EXPECT_EQ(segundos(registro.lanzamientos[1] - registro.lanzamientos[0]), 6000);
}

struct CasoDeSenal {
  const char* nombre;
  bool parar;
  std::size_t lanzamientos;
  int segundo_lanzamiento_ms;  // desde el primero; -1 sin él
};

class SenalEnLaEspera : public Supervisar, public ::testing::WithParamInterface<CasoDeSenal> {};

TEST_P(SenalEnLaEspera, LaParadaCortaLaEsperaYLaRecargaNo) {
  const auto& caso = GetParam();
  kit::Instante fin_del_bucle{};
  auto fin = correr({Guion{std::chrono::seconds(0)}}, [&]() -> kit::Tarea<void> {
    // The scripted process exits at once, so the loop is already in its first wait when the signal
    // comes. The 500 ms count from the recorded launch and not from now, because
    // hasta_lanzamientos looks only every 100 ms and may return late.
    co_await hasta_lanzamientos(1);
    (void)co_await kit::dormir_hasta(registro.lanzamientos[0] + 500ms);  // en plena espera de 1 s
    if (caso.parar) {
      senales.parar();
    } else {
      // esperar_o_parar takes this signal and goes on waiting, without reading the state from
      // disk, so the second launch still comes at 1000 ms. The stop has to come after that launch,
      // or it would cut the same wait.
      senales.recargar();
      co_await hasta_lanzamientos(2);
      senales.parar();
    }
  });
  // Read as soon as correr returns. With no second launch to measure, this instant is what shows
  // that the stop did not sit out the full second.
  fin_del_bucle = kit::ahora(rt.ejecutor());
  ASSERT_TRUE(fin.has_value() && fin->ok());
  EXPECT_TRUE(std::holds_alternative<Parada>(**fin));
  ASSERT_EQ(registro.lanzamientos.size(), caso.lanzamientos);
  if (caso.segundo_lanzamiento_ms >= 0)
    EXPECT_EQ(segundos(registro.lanzamientos[1] - registro.lanzamientos[0]), caso.segundo_lanzamiento_ms);
  else
    EXPECT_EQ(segundos(fin_del_bucle - registro.lanzamientos[0]), 500);
}

INSTANTIATE_TEST_SUITE_P(Monitor, SenalEnLaEspera,
                         ::testing::Values(CasoDeSenal{"Parada", true, 1, -1},
                                           CasoDeSenal{"Recarga", false, 2, 1000}),
                         [](const auto& info) { return std::string(info.param.nombre); });

struct CasoDeAjustes {
  const char* nombre;
  bool revoca_a_este_equipo;
};

class AjustesDeEnlaces : public Supervisar, public ::testing::WithParamInterface<CasoDeAjustes> {};

TEST_P(AjustesDeEnlaces, CambiarLosRelaysRelanzaYaSalvoConUnaAccionPendiente) {
  const auto& caso = GetParam();
  auto politica = red.politica(2);
  politica.ajustes.emplace();
  politica.ajustes->relay_modo = proto::ModoRelayRed::Ninguno;
  proto::Aviso aviso;
  // Both declarations travel in one message, so atender deals with them before supervisar compares
  // the settings: by then the action is already pending and the change of relays starts nothing.
  auto& lote = aviso.aviso.poner<proto::TipoAviso::Lote>().declaraciones;
  if (caso.revoca_a_este_equipo)
    lote.push_back(ip::firmar(identidad::TipoDeclaracion::revocacion, red.revocacion(ip::llaves(7)), red.raiz));
  lote.push_back(ip::firmar(identidad::TipoDeclaracion::politica, politica, red.raiz));
  kit::Instante enviado{};
  auto fin = correr({Guion{std::nullopt}}, [&]() -> kit::Tarea<void> {
    co_await hasta_lanzamientos(1);
    (void)co_await kit::dormir(2s);
    enviado = kit::ahora(rt.ejecutor());
    EXPECT_TRUE((co_await canal::enviar_aviso(registro.otro_extremo->escritor, aviso)).ok());
    // With the revocation no signal is needed, since the loop ends on its own when the action's
    // deadline comes; without it the loop would go on with its second process until the two-hour
    // limit.
    if (!caso.revoca_a_este_equipo) {
      co_await hasta_lanzamientos(2);
      senales.parar();
    }
  });
  ASSERT_TRUE(fin.has_value() && fin->ok());
  if (caso.revoca_a_este_equipo) {
    // La salida pendiente manda: no se relanza, y a los 5 s el bucle acaba fuera.
    ASSERT_TRUE(std::holds_alternative<Fuera>(**fin));
    EXPECT_EQ(std::get<Fuera>(**fin).situacion, SituacionEquipo::Revocado);
    EXPECT_EQ(registro.lanzamientos.size(), 1u);
  } else {
    ASSERT_EQ(registro.lanzamientos.size(), 2u);
    EXPECT_EQ(segundos(registro.lanzamientos[1] - enviado), 0) << "sin espera";
    // El segundo lanzamiento lleva el estado con la política nueva.
    const auto& inicio = registro.inicios[1];
    ASSERT_TRUE(inicio.rol.si<proto::TipoRol::Red>());
    auto estado = identidad::EstadoRed::desde_mensaje(*inicio.rol.si<proto::TipoRol::Red>()->estado, ip::T);
    ASSERT_TRUE(estado.ok());
    ASSERT_TRUE(estado->politica());
    EXPECT_EQ(estado->politica()->ajustes.relay, ModoRelay::ninguno());
  }
  // Uno al relanzar y otro al parar; o solo el del plazo de la salida.
  EXPECT_EQ(registro.terminados_en_orden, caso.revoca_a_este_equipo ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Monitor, AjustesDeEnlaces,
                         ::testing::Values(CasoDeAjustes{"SinAccion", false}, CasoDeAjustes{"ConSalidaPendiente", true}),
                         [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(Supervisar, LasPeticionesTomanIdsSeguidosYRecargarEsDeAdministradores) {
  auto [emisor, receptor] = kit::cola<api::PeticionLocal>(4);
  // Must be set before correr, because supervisar takes the pointer when it builds its sources for
  // a launch; with a null one the loop would serve no requests.
  monitor.peticiones = &receptor;
  // Plays the API server: it queues the request with the sending half of a new slot and hands back
  // the half on which the answer arrives.
  auto pedir = [&](proto::PeticionApi p, bool admin) {
    auto [responder, respuesta] = kit::ranura<proto::RespuestaApi>();
    EXPECT_EQ(emisor.intentar_enviar(api::PeticionLocal{std::move(p), admin, std::move(responder)}),
              kit::Envio::enviado);
    // The explicit move is needed: respuesta is a structured binding, and the language does not
    // move those by itself on return.
    return std::move(respuesta);
  };
  auto peticion = [](proto::TipoPeticion t) {
    proto::PeticionApi p;
    if (t == proto::TipoPeticion::Estado) p.peticion.poner<proto::TipoPeticion::Estado>(true);
    if (t == proto::TipoPeticion::Recargar) p.peticion.poner<proto::TipoPeticion::Recargar>(true);
    if (t == proto::TipoPeticion::Ping) p.peticion.poner<proto::TipoPeticion::Ping>(proto::Bytes(32, 9));
    return p;
  };
  std::vector<std::uint64_t> ids;
  std::optional<proto::RespuestaApi> del_estado, de_la_recarga, de_no_admin;
  auto fin = correr({Guion{std::nullopt}}, [&]() -> kit::Tarea<void> {
    co_await hasta_lanzamientos(1);
    auto& otro = *registro.otro_extremo;
    auto r1 = pedir(peticion(proto::TipoPeticion::Estado), false);
    auto o1 = co_await canal::recibir_orden(otro.tramas);
    ids.push_back(*(*o1)->orden.si<proto::TipoOrden::PideSituacion>());
    proto::Aviso a;
    a.aviso.poner<proto::TipoAviso::Situacion>().id = ids.back();
    (void)co_await canal::enviar_aviso(otro.escritor, a);
    auto v1 = co_await r1.recibir();
    if (!v1.cancelada() && *v1) del_estado = **v1;

    // Refused before any order is sent, yet it uses up id 2. The administrator's reload takes 3,
    // so the ping further down gets 4.
    auto r2 = pedir(peticion(proto::TipoPeticion::Recargar), false);
    auto v2 = co_await r2.recibir();
    if (!v2.cancelada() && *v2) de_no_admin = **v2;
    auto r3 = pedir(peticion(proto::TipoPeticion::Recargar), true);
    auto v3 = co_await r3.recibir();
    if (!v3.cancelada() && *v3) de_la_recarga = **v3;
    // La primera recarga de un lanzamiento manda la vista de recursos.
    auto o3 = co_await canal::recibir_orden(otro.tramas);
    // This order has to be read even though only its type matters: left in the channel, it would
    // be what the next recibir_orden returns instead of the ping.
    EXPECT_TRUE(o3.ok() && *o3 && (*o3)->orden.si<proto::TipoOrden::Recursos>());

    auto r4 = pedir(peticion(proto::TipoPeticion::Ping), false);
    auto o4 = co_await canal::recibir_orden(otro.tramas);
    ids.push_back((*o4)->orden.si<proto::TipoOrden::Ping>()->id);
    senales.parar();
  });
  ASSERT_TRUE(fin.has_value() && fin->ok());
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 4}));
  ASSERT_TRUE(del_estado.has_value());
  EXPECT_FALSE(del_estado->error.has_value());
  EXPECT_EQ(del_estado->red, "casa");
  ASSERT_TRUE(de_no_admin.has_value());
  EXPECT_EQ(de_no_admin->error, std::optional<std::string>("solo root puede recargar el servicio"));
  ASSERT_TRUE(de_la_recarga.has_value());
  // Compares the encoded bytes with those of a blank answer, so any field set in the reply would
  // show.
  EXPECT_EQ(de_la_recarga->a_bytes(), proto::RespuestaApi{}.a_bytes());
}

}  // namespace
}  // namespace tavro::monitor::prueba
