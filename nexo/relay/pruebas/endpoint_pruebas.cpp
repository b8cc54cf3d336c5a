// Endpoints de nexo de verdad con un servidor de relay en loopback: la sesión
// y su reconexión, la llamada por el relay y la comprobación del certificado.

#include <cstdlib>
#include <filesystem>

#include "comun.hpp"
#include "nexo/endpoint.hpp"
#include "relay_url.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"
#include "tavro_pruebas/espacio_de_red.hpp"

namespace nexo::relay::pruebas {
namespace {

constexpr const char* ALPN = "tavro/prueba-relay/1";

// Each call draws a new seed, so each endpoint has its own id, while the shared ALPN lets them
// talk to each other.
Ajustes ajustes(ModoRelay relay) {
  Ajustes a;
  a.semilla = semilla_nueva();
  a.alpn = ALPN;
  a.relay = std::move(relay);
  // Sin perforación, la conexión se queda en el camino del relay aunque en
  // loopback haya uno directo.
  a.perforar_nat = false;
  // An empty callback drops the notices and keeps the test output short.
  a.avisos = [](std::string_view) {};
  return a;
}

using EndpointConRelay = ConServidor;

TEST_F(EndpointConRelay, DosEndpointsSinPistasSeLlamanPorElRelay) {
  abrir();
  auto a = Endpoint::abrir(rt_.ejecutor(), ajustes(ModoRelay::propios({url(), url()})));
  auto b = Endpoint::abrir(rt_.ejecutor(), ajustes(ModoRelay::propios({url()})));
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->relay().urls.size(), 1u);  // la URL repetida cuenta una vez
  // con_plazo gives nothing if time runs out, and value_or(false) joins that case with a wait that
  // ends without a relay. Both sessions have to be up before calling, because the call carries no
  // address hints and the relay is the only way to reach `b`.
  ASSERT_TRUE(rt_.bloquear(kit::con_plazo(5s, a->esperar_relay())).value_or(false));
  ASSERT_TRUE(rt_.bloquear(kit::con_plazo(5s, b->esperar_relay())).value_or(false));
  EXPECT_TRUE(a->tiene_relay());
  // Carries the results out of the coroutine: the ASSERT macros use a plain `return`, which a
  // coroutine does not allow, so the checks come after bloquear. What was not reached stays empty.
  struct Fin {
    tavro::Resultado<Conexion> llamada = tavro::Error::mensaje("sin llamada");
    std::optional<std::vector<std::uint8_t>> eco;
    std::optional<std::vector<std::uint8_t>> stream;
  };
  auto fin = rt_.bloquear([&]() -> kit::Tarea<Fin> {
    Fin f;
    const auto ej = co_await asio::this_coro::executor;
    // The lambda takes `b` as a parameter and captures nothing: the lambda object dies at the end
    // of this statement, but the parameters live in the coroutine's frame while it is suspended.
    kit::lanzar(ej, [](Endpoint& b) -> kit::Tarea<void> {
      auto e = co_await b.aceptar();
      if (!e) co_return;
      auto c = e->aceptar();
      if (!c || !co_await c->handshake()) co_return;
      // The datagram echo goes in its own coroutine, with its own copy of the connection, so that
      // it keeps answering while the outer one waits for the stream.
      kit::lanzar(co_await asio::this_coro::executor, [](Conexion c) -> kit::Tarea<void> {
        for (;;) {
          auto d = co_await c.recibir_datagrama();
          if (!d) co_return;
          (void)c.enviar_datagrama(*d);
        }
      }(*c));
      auto bidi = co_await c->aceptar_bidi();
      if (!bidi) co_return;
      // Nothing is sent back until the whole stream has been read, so the echo depends on the
      // caller finishing its sending side.
      auto todo = co_await bidi->recepcion.leer_hasta_el_final(1 << 20);
      if (!todo) co_return;
      (void)co_await bidi->envio.escribir_todo(*todo);
      (void)bidi->envio.terminar();
      (void)co_await c->cerrada();
    }(*b));
    f.llamada = co_await a->conectar(b->id(), {});
    if (!f.llamada) co_return f;
    auto& c = *f.llamada;
    const std::vector<std::uint8_t> d(900, 5);
    // A datagram can be lost, so it is sent up to ten times, waiting 300 ms for each echo: three
    // seconds at worst, and the first echo ends the loop.
    for (int i = 0; i < 10 && !f.eco; ++i) {
      (void)c.enviar_datagrama(d);
      auto r = co_await kit::con_plazo(300ms, c.recibir_datagrama());
      // `r` is empty if time ran out and `*r` is false if the connection gave an error; only `**r`
      // is the data.
      if (r && *r) f.eco = **r;
    }
    // Un stream de 256 KiB ida y vuelta: muchas tramas seguidas por el relay.
    std::vector<std::uint8_t> grande(256 * 1024);
    // `i * 7` alone repeats every 256 bytes; `i >> 9` adds one more every 512, so byte 0 is 0 and
    // byte 512 is 3585 mod 256 = 1. The pattern repeats only after 128 KiB, and a lost or swapped
    // 512-byte block shows up.
    for (std::size_t i = 0; i < grande.size(); ++i) grande[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    auto bidi = co_await c.abrir_bidi();
    // The order matters: terminar has to come before the read below, or the other side would go on
    // waiting for the end and both would be stuck.
    if (!bidi || !co_await bidi->envio.escribir_todo(grande) || !bidi->envio.terminar()) co_return f;
    auto vuelta = co_await kit::con_plazo(10s, bidi->recepcion.leer_hasta_el_final(1 << 20));
    if (vuelta && *vuelta) f.stream = **vuelta;
    // Compared here so that has_value() later means that the bytes came back identical, without a
    // failure printing 256 KiB.
    if (f.stream != grande) f.stream.reset();
    co_return f;
  }());
  ASSERT_TRUE(fin.llamada.ok()) << fin.llamada.error().texto();
  auto camino = fin.llamada->camino();
  ASSERT_TRUE(camino);
  EXPECT_TRUE(camino->relay);
  EXPECT_TRUE(camino->texto().starts_with("relay ")) << camino->texto();
  EXPECT_EQ(fin.llamada->id_remoto(), b->id());
  EXPECT_EQ(fin.eco, std::vector<std::uint8_t>(900, 5));
  EXPECT_TRUE(fin.stream.has_value());
  // With hole punching off in both, a change of path would mean that the call left the relay.
  EXPECT_EQ(fin.llamada->cambios_de_camino(), 0u);
}

TEST_F(EndpointConRelay, ElEndpointVuelveASuRelayCuandoElServidorVuelve) {
  abrir();
  auto a = Endpoint::abrir(rt_.ejecutor(), ajustes(ModoRelay::propios({url()})));
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(rt_.bloquear(kit::con_plazo(5s, a->esperar_relay())).value_or(false));
  servidor_->cerrar();
  // The endpoint only moves on while bloquear runs the context, so the wait sleeps inside a
  // coroutine. It looks every 100 ms, up to 50 times: about five seconds for the endpoint to
  // notice the drop.
  const bool cayo = rt_.bloquear([&]() -> kit::Tarea<bool> {
    for (int i = 0; i < 50 && a->tiene_relay(); ++i) (void)co_await kit::dormir(100ms);
    co_return !a->tiene_relay();
  }());
  EXPECT_TRUE(cayo);
  // Lets go of the closed server before opening another. The fixture kept the port of the first
  // opening, so the URL that the endpoint already has is still good.
  servidor_.reset();
  abrir();  // el mismo puerto
  // La primera espera es de un segundo (con su cuarto al azar): en menos de
  // cinco vuelve a estar.
  EXPECT_TRUE(rt_.bloquear(kit::con_plazo(5s, a->esperar_relay())).value_or(false));
}

TEST(EndpointSinRelay, NiEsperaNiLlamaSinPistas) {
  kit::Runtime rt(std::make_unique<asio::io_context>());
  for (auto modo : {ModoRelay::ninguno(), ModoRelay::predeterminado()}) {
    auto a = Endpoint::abrir(rt.ejecutor(), ajustes(modo));
    ASSERT_TRUE(a.ok());
    // Compared with an optional holding false, not through value_or(false): an empty one would
    // mean that the wait hung until the limit, and that has to fail.
    EXPECT_FALSE(a->tiene_relay());
    // Sin relays (y los predeterminados son ninguno), la espera acaba ya.
    EXPECT_EQ(rt.bloquear(kit::con_plazo(1s, a->esperar_relay())), std::optional<bool>(false));
    // The id comes from a seed just drawn and there are no hints, so there is no way to reach it.
    // The error text is checked below so that a failure for another reason does not pass.
    auto c = rt.bloquear(a->conectar(*id_de_semilla(semilla_nueva().bytes()), {}));
    ASSERT_FALSE(c.ok());
    EXPECT_NE(c.error().texto().find("el endpoint no tiene relay"), std::string::npos) << c.error().texto();
  }
}

// HTTPS: el certificado del relay se comprueba contra las autoridades en que
// se confía (aquí, SSL_CERT_FILE) y contra la IP de la URL.
TEST(EndpointConRelayHttps, SoloEntraConUnCertificadoEnQueConfia) {
  tavro::pruebas::CarpetaTemporal carpeta;
  // Makes a self-signed certificate with its key, and is true if openssl ended well. Being
  // self-signed, the certificate also serves as the authority that the endpoint trusts.
  const auto hacer = [&](const std::string& nombre, const std::string& san) {
    return tavro::pruebas::orden("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 "
                                 "-subj /CN=" + nombre + " -addext subjectAltName=" + san + " -keyout " +
                                 (carpeta / (nombre + ".llave")).string() + " -out " +
                                 (carpeta / (nombre + ".pem")).string());
  };
  ASSERT_TRUE(hacer("relay", "IP:127.0.0.1") && hacer("ajeno", "IP:127.0.0.1") && hacer("otra-ip", "IP:127.0.0.2"));
  struct Caso {
    const char* confia;    // el certificado en que confía el endpoint
    const char* presenta;  // el que presenta el servidor
    bool entra;
  };
  for (const auto& c : {Caso{"relay", "relay", true}, Caso{"ajeno", "relay", false},
                        Caso{"otra-ip", "otra-ip", false}}) {
    SCOPED_TRACE(std::string(c.confia) + " / " + c.presenta);
    ::setenv("SSL_CERT_FILE", (carpeta / (std::string(c.confia) + ".pem")).c_str(), 1);
    // Runtime, server and endpoint are new in each case and open after SSL_CERT_FILE changes, so
    // that no case inherits the trust of the one before.
    kit::Runtime rt(std::make_unique<asio::io_context>());
    AjustesServidor as;
    as.direccion = "127.0.0.1";
    as.puerto = 0;
    as.certificado = (carpeta / (std::string(c.presenta) + ".pem")).string();
    as.llave = (carpeta / (std::string(c.presenta) + ".llave")).string();
    auto s = ServidorRelay::abrir(rt.ejecutor(), as);
    ASSERT_TRUE(s.ok()) << s.error().texto();
    auto a = Endpoint::abrir(rt.ejecutor(),
                             ajustes(ModoRelay::propios({"https://127.0.0.1:" + std::to_string((*s)->puerto())})));
    ASSERT_TRUE(a.ok());
    // A refused endpoint may keep trying until the limit, so running out of the three seconds
    // counts the same as a false: it did not get in.
    EXPECT_EQ(rt.bloquear(kit::con_plazo(3s, a->esperar_relay())).value_or(false), c.entra);
    a->cerrar();
    (*s)->cerrar();
  }
  ::unsetenv("SSL_CERT_FILE");
}

TEST(UrlRelay, SeLeenLasDeHttpsYHttpYNadaMas) {
  struct Caso {
    const char* url;
    bool tls;
    const char* anfitrion;
    std::uint16_t puerto;
  };
  // Without a port, https gives 443 and http gives 80. The path and the query are accepted and
  // left out of the host, and an IPv6 address loses its brackets.
  for (const auto& c : {Caso{"https://relay.ejemplo.internal/", true, "relay.ejemplo.internal", 443},
                        Caso{"https://relay.ejemplo.internal:8443", true, "relay.ejemplo.internal", 8443},
                        Caso{"http://10.0.0.1:8080/ruta?x", false, "10.0.0.1", 8080},
                        Caso{"http://r.internal", false, "r.internal", 80},
                        Caso{"https://[2001:db8::1]:9443/", true, "2001:db8::1", 9443}}) {
    auto u = nexo::detalle::leer_url_relay(c.url);
    ASSERT_TRUE(u.ok()) << c.url << ": " << u.error().texto();
    EXPECT_EQ(u->tls, c.tls) << c.url;
    EXPECT_EQ(u->anfitrion, c.anfitrion) << c.url;
    EXPECT_EQ(u->puerto, c.puerto) << c.url;
  }
  // In order: another scheme, no host, a port without a host, port 0, a port above 65535, an empty
  // port, a user, an unclosed bracket and no scheme.
  for (const char* mala : {"ftp://r.internal", "https://", "https://:443", "https://r:0", "https://r:70000",
                           "https://r:", "https://u@r", "https://[::1", "r.internal"})
    EXPECT_FALSE(nexo::detalle::leer_url_relay(mala).ok()) << mala;
}

}  // namespace
}  // namespace nexo::relay::pruebas

namespace nexo::relay::pruebas {
namespace {

// En loopback la perforación encuentra el camino directo enseguida: la
// conexión empieza por el relay y pasa a él con un solo cambio.
TEST_F(EndpointConRelay, LaPerforacionPasaLaLlamadaAlCaminoDirecto) {
  abrir();
  auto aj_a = ajustes(ModoRelay::propios({url()}));
  auto aj_b = ajustes(ModoRelay::propios({url()}));
  // ajustes turns hole punching off, so here it is turned on again in both.
  aj_a.perforar_nat = aj_b.perforar_nat = true;
  auto a = Endpoint::abrir(rt_.ejecutor(), std::move(aj_a));
  auto b = Endpoint::abrir(rt_.ejecutor(), std::move(aj_b));
  ASSERT_TRUE(a.ok() && b.ok());
  ASSERT_TRUE(rt_.bloquear(kit::con_plazo(5s, a->esperar_relay())).value_or(false));
  ASSERT_TRUE(rt_.bloquear(kit::con_plazo(5s, b->esperar_relay())).value_or(false));
  struct Fin {
    bool relay_al_llamar = false;
    std::optional<Camino> despues;
    std::uint64_t cambios_a = 0, cambios_b = 0;
  };
  auto fin = rt_.bloquear([&]() -> kit::Tarea<Fin> {
    Fin f;
    std::optional<Conexion> del_otro;
    // The accepted connection is left in `sitio`, which is `del_otro` outside, so that the changes
    // seen from `b` can be counted too.
    kit::lanzar(co_await asio::this_coro::executor, [](Endpoint& b, std::optional<Conexion>& sitio) -> kit::Tarea<void> {
      auto e = co_await b.aceptar();
      if (!e) co_return;
      auto c = e->aceptar();
      if (!c || !co_await c->handshake()) co_return;
      sitio = *c;
    }(*b, del_otro));
    auto c = co_await a->conectar(b->id(), {});
    if (!c) co_return f;
    // Read right after connecting, with no co_await in between: any wait would give the punching
    // time to move the call to the direct path.
    f.relay_al_llamar = c->camino() && c->camino()->relay;
    auto cambio = co_await kit::con_plazo(8s, c->cambio_de_camino(0));
    // If time runs out or the wait is cancelled, `despues` stays empty and the ASSERT below fails.
    if (cambio && !cambio->cancelada()) f.despues = **cambio;
    (void)co_await kit::dormir(300ms);
    // Counted after a pause of 300 ms, which gives `b` time to make its own change and would let a
    // second, unwanted one show up in either.
    f.cambios_a = c->cambios_de_camino();
    if (del_otro) f.cambios_b = del_otro->cambios_de_camino();
    co_return f;
  }());
  EXPECT_TRUE(fin.relay_al_llamar);
  ASSERT_TRUE(fin.despues);
  EXPECT_FALSE(fin.despues->relay);
  // The new remote has to be the port of `b` itself, which tells the direct path from one through
  // the relay.
  EXPECT_EQ(fin.despues->remoto, Direccion(asio::ip::make_address("127.0.0.1"), b->puertos().at(0)));
  EXPECT_EQ(fin.cambios_a, 1u);
  EXPECT_EQ(fin.cambios_b, 1u);
}

}  // namespace
}  // namespace nexo::relay::pruebas

namespace nexo::relay::pruebas {
namespace {

// Con el descubrimiento encendido, un endpoint publica en su relay la
// dirección que el relay le vio y otro la encuentra; si cualquiera de los dos
// lo tiene apagado, no hay nada que encontrar.
TEST_F(EndpointConRelay, ConDescubrimientoSeEncuentraLoPublicado) {
  abrir();
  struct Caso {
    bool busca, publica;
  };
  // The first case has both on; each of the others turns off just one side, so each switch is
  // shown to be enough by itself.
  for (const auto& c : {Caso{true, true}, Caso{true, false}, Caso{false, true}}) {
    SCOPED_TRACE(std::to_string(c.busca) + std::to_string(c.publica));
    // The server is the same for the three cases, but ajustes gives new seeds and so new ids: what
    // `b` published in one case cannot be found by mistake in the next.
    auto aj_a = ajustes(ModoRelay::propios({url()}));
    auto aj_b = ajustes(ModoRelay::propios({url()}));
    aj_a.descubrimiento = c.busca;
    aj_b.descubrimiento = c.publica;
    auto a = Endpoint::abrir(rt_.ejecutor(), std::move(aj_a));
    auto b = Endpoint::abrir(rt_.ejecutor(), std::move(aj_b));
    ASSERT_TRUE(a.ok() && b.ok());
    ASSERT_TRUE(rt_.bloquear(kit::con_plazo(5s, a->esperar_relay())).value_or(false));
    ASSERT_TRUE(rt_.bloquear(kit::con_plazo(5s, b->esperar_relay())).value_or(false));
    // Lo que el relay ve por UDP llega tras la sesión, y se publica entonces.
    (void)rt_.bloquear(kit::dormir(300ms));
    const auto halladas = rt_.bloquear(a->buscar_direcciones(b->id()));
    const Direccion de_b(asio::ip::make_address("127.0.0.1"), b->puertos().at(0));
    if (c.busca && c.publica) {
      // The whole list is compared, so one address too many or a repeated one also fails.
      EXPECT_EQ(halladas, std::vector<Direccion>{de_b});
    } else {
      EXPECT_TRUE(halladas.empty());
    }
    a->cerrar();
    b->cerrar();
  }
}

}  // namespace
}  // namespace nexo::relay::pruebas
