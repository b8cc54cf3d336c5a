// El servidor de relay ante clientes escritos a mano: la prueba de la llave,
// el id de origen de lo reenviado, los límites y la búsqueda de direcciones.

#include <asio/ip/udp.hpp>

#include "comun.hpp"
#include "pendientes.hpp"
#include "tavro/hex.hpp"

namespace nexo::relay::pruebas {
namespace {

using Servidor = ConServidor;

// Cómo se estropea una prueba de la llave.
struct PruebaMala {
  // Only labels the failing case in the test trace; it never reaches the server.
  const char* caso;
  bool otra_llave;   // firma con otra llave, diciendo ser el id de la primera
  bool otro_reto;    // firma un reto que no es el del servidor
  std::size_t cortar = 0;  // bytes de menos en el cuerpo
};

// Each variant opens its own connection and must end in the same error text, so the client can't
// tell from the answer which part of its proof failed.
TEST_F(Servidor, RechazaLaSesionQueNoPruebaSuLlave) {
  abrir();
  for (const auto& m : {PruebaMala{"otra llave", true, false}, PruebaMala{"otro reto", false, true},
                        PruebaMala{"cuerpo corto", false, false, 1}}) {
    SCOPED_TRACE(m.caso);
    const auto victima = semilla_nueva();
    const auto falsa = semilla_nueva();
    // The early exits return their own strings, so a failure before the proof shows up in the
    // comparison below as "no conecta" or "sin reto", not as an empty value.
    auto error = rt_.bloquear([&]() -> kit::Tarea<std::optional<std::string>> {
      ClienteCrudo c(rt_.ejecutor());
      if (!co_await c.conectar(puerto())) co_return std::string("no conecta");
      auto reto = co_await c.leer();
      if (!reto || reto->tipo != TipoTrama::reto) co_return std::string("sin reto");
      auto firmado = reto->cuerpo;
      // Flips one bit in a copy of the challenge. The signature is then correct for what was
      // signed, but not for the challenge the server sent on this connection.
      if (m.otro_reto) firmado[0] ^= 1;
      Prueba p;
      // The claimed id is the victim's in all cases; only the signer, the signed challenge or the
      // body length changes.
      p.id = *id_de_semilla(victima.bytes());
      p.firma = firmar(m.otra_llave ? falsa : victima, mensaje_a_firmar(firmado));
      auto cuerpo = cuerpo_prueba(p);
      // With cortar at 0 the body stays whole; with 1 it loses its last byte, although the
      // signature itself was computed properly.
      cuerpo.resize(cuerpo.size() - m.cortar);
      (void)co_await c.enviar(TipoTrama::prueba, cuerpo);
      co_return co_await c.error_y_cierre();
    }());
    EXPECT_EQ(error, std::optional<std::string>("la prueba de la llave no vale"));
  }
  // Con la llave de verdad, la misma sesión entra.
  const auto buena = semilla_nueva();
  // The control case: without it, a server that refused everybody would pass the loop above. It
  // runs against the same server that has just refused three sessions.
  EXPECT_TRUE(rt_.bloquear([&]() -> kit::Tarea<bool> {
    ClienteCrudo c(rt_.ejecutor());
    co_return co_await c.entrar(puerto(), buena);
  }()));
}

// The id at the front of a datagram body changes meaning on the way through: going in it names the
// destination, coming out it names the sender. So x writes id_y and y must read id_x.
TEST_F(Servidor, LoReenviadoLlevaElIdProbadoYNoOtro) {
  abrir();
  const auto x = semilla_nueva(), y = semilla_nueva();
  const auto id_x = *id_de_semilla(x.bytes()), id_y = *id_de_semilla(y.bytes());
  auto llegado = rt_.bloquear([&]() -> kit::Tarea<std::optional<Trama>> {
    ClienteCrudo cx(rt_.ejecutor()), cy(rt_.ejecutor());
    // Both sessions must be in before x sends, because the relay needs an open session of y to
    // deliver to.
    if (!co_await cx.entrar(puerto(), x) || !co_await cy.entrar(puerto(), y)) co_return std::nullopt;
    const std::vector<std::uint8_t> paquete{1, 2, 3, 4};
    (void)co_await cx.enviar(TipoTrama::datagrama, cuerpo_con_id(id_y, paquete));
    co_return co_await cy.leer();
  }());
  // Also stops here if either client failed to enter, since the coroutine then returns nullopt and
  // the lines below dereference the frame.
  ASSERT_TRUE(llegado);
  EXPECT_EQ(llegado->tipo, TipoTrama::datagrama);
  auto c = leer_con_id(llegado->cuerpo);
  ASSERT_TRUE(c.ok());
  // x never wrote its own id in the frame, so this value can only come from what the server learnt
  // when x proved its key.
  EXPECT_EQ(c->id, id_x);
  EXPECT_EQ(std::vector<std::uint8_t>(c->resto.begin(), c->resto.end()), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// Checks three limits on one server. Each part uses fresh seeds, so what one session spends does
// not count against the next part.
TEST_F(Servidor, CierraLaSesionQuePasaDeSusLimites) {
  AjustesServidor a;
  a.cuerpo_maximo = 1500;
  // The session is closed past double this figure, that is, above 100 frames in a window: 40
  // datagrams and a heartbeat stay below it, 150 datagrams go over.
  a.tramas_por_segundo = 50;
  a.sesiones_por_id = 2;
  abrir(a);
  const auto otro = *id_de_semilla(semilla_nueva().bytes());

  // Una trama de más: la cabecera basta para cerrar, sin esperar al cuerpo.
  auto grande = rt_.bloquear([&]() -> kit::Tarea<std::optional<std::string>> {
    ClienteCrudo c(rt_.ejecutor());
    if (!co_await c.entrar(puerto(), semilla_nueva())) co_return std::nullopt;
    // One type byte and then the body length in two bytes, high byte first: 0x05DD is 5 × 256 +
    // 221 = 1501, one more than cuerpo_maximo.
    const std::array<std::uint8_t, 3> cabecera{static_cast<std::uint8_t>(TipoTrama::datagrama), 0x05, 0xDD};  // 1501
    (void)co_await c.enviar_crudo(cabecera);
    co_return co_await c.error_y_cierre();
  }());
  EXPECT_EQ(grande, std::optional<std::string>("trama de 1501 bytes: el tope es 1500"));

  // Por debajo del ritmo no pasa nada; una lluvia del triple cierra.
  auto ritmo = rt_.bloquear([&]() -> kit::Tarea<std::pair<bool, std::optional<std::string>>> {
    ClienteCrudo c(rt_.ejecutor());
    if (!co_await c.entrar(puerto(), semilla_nueva())) co_return std::pair{false, std::optional<std::string>()};
    const std::vector<std::uint8_t> paquete(100, 7);
    // No session has the id `otro`, so these datagrams have nowhere to go and only the sender's
    // rate is at stake.
    for (int i = 0; i < 40; ++i) (void)co_await c.enviar(TipoTrama::datagrama, cuerpo_con_id(otro, paquete));
    (void)co_await c.enviar(TipoTrama::latido, {});
    // The heartbeat travels behind the 40 datagrams on the same stream, so its echo shows that the
    // server got through them and kept the session open.
    auto eco = co_await c.leer();
    const bool sigue = eco && eco->tipo == TipoTrama::latido;
    (void)co_await kit::dormir(1100ms);  // otra ventana del ritmo
    // Send results are ignored because the server may close halfway through the burst; what counts
    // is the error read afterwards.
    for (int i = 0; i < 150; ++i) (void)co_await c.enviar(TipoTrama::datagrama, cuerpo_con_id(otro, paquete));
    co_return std::pair{sigue, co_await c.error_y_cierre()};
  }());
  EXPECT_TRUE(ritmo.first);
  EXPECT_EQ(ritmo.second, std::optional<std::string>("demasiado tráfico: la sesión pasó del doble de su ritmo"));

  // Dos sesiones de un id entran; la tercera no.
  const auto semilla = semilla_nueva();
  auto tercera = rt_.bloquear([&]() -> kit::Tarea<std::optional<std::string>> {
    // All three clients live until the coroutine ends, so c1 and c2 still hold their two places
    // when c3 presents its proof.
    ClienteCrudo c1(rt_.ejecutor()), c2(rt_.ejecutor()), c3(rt_.ejecutor());
    if (!co_await c1.entrar(puerto(), semilla) || !co_await c2.entrar(puerto(), semilla)) co_return std::nullopt;
    if (!co_await c3.probar(puerto(), semilla)) co_return std::nullopt;
    co_return co_await c3.error_y_cierre();
  }());
  EXPECT_EQ(tercera, std::optional<std::string>("demasiadas sesiones de este id"));
}

// Compares three clients under limits of one second: one that never sends a byte, one that enters
// and goes quiet, and one that enters and keeps sending heartbeats. Only the last may survive.
TEST_F(Servidor, CierraLoQueCallaMasDeSuPlazo) {
  AjustesServidor a;
  a.inactividad = 1s;
  a.plazo_saludo = 1s;
  abrir(a);
  struct Vista {
    // All start as false, so leaving early because a client could not enter makes the expectations
    // fail.
    bool saludo_cerrado = false, callada_cerrada = false, con_latido_abierta = false;
  };
  auto v = rt_.bloquear([&]() -> kit::Tarea<Vista> {
    Vista v;
    const auto ej = co_await asio::this_coro::executor;
    // Sin cabecera HTTP siquiera.
    FlujoTcp mudo(ej);
    asio::error_code ec;
    co_await mudo.socket().async_connect({asio::ip::make_address("127.0.0.1"), puerto()},
                                         asio::redirect_error(asio::use_awaitable, ec));
    ClienteCrudo callada(ej), con_latido(ej);
    if (!co_await callada.entrar(puerto(), semilla_nueva()) || !co_await con_latido.entrar(puerto(), semilla_nueva()))
      co_return v;
    const auto inicio = kit::ahora(ej);
    bool abierta = true;
    // Runs for two and a half times the inactivity limit. Each turn waits at most 300 ms for the
    // echo and then sleeps 200 ms, so heartbeats go out about every half second at worst, well
    // inside the one second allowed.
    while (kit::ahora(ej) - inicio < 2500ms && abierta) {
      (void)co_await con_latido.enviar(TipoTrama::latido, {});
      auto t = co_await con_latido.leer(300ms);
      // A missing echo, or a frame of another type, ends the loop and leaves the session marked as
      // not open.
      abierta = t && t->tipo == TipoTrama::latido;
      (void)co_await kit::dormir(200ms);
    }
    v.con_latido_abierta = abierta;
    std::array<std::uint8_t, 16> b;
    auto n = co_await kit::con_plazo(1s, mudo.leer(b));
    // An empty n means the wait ran out with the connection still open; an error or a read of 0
    // bytes means the server closed it.
    v.saludo_cerrado = n && (!*n || **n == 0);
    v.callada_cerrada = co_await callada.cierra_en(1s);
    co_return v;
  }());
  EXPECT_TRUE(v.saludo_cerrado);
  EXPECT_TRUE(v.callada_cerrada);
  EXPECT_TRUE(v.con_latido_abierta);
}

// Una conexión que no dice nada, desde `origen` (cualquier 127.x.y.z es de loopback).
kit::Tarea<std::unique_ptr<FlujoTcp>> ociosa(const kit::Ejecutor& e, const char* origen, std::uint16_t puerto) {
  // Kept on the heap so that the vectors holding these connections can grow without moving the
  // object itself.
  auto f = std::make_unique<FlujoTcp>(e);
  asio::error_code ec;
  f->socket().open(asio::ip::tcp::v4(), ec);
  // Binding before connecting fixes the source address, which is what the per-origin limit looks
  // at; port 0 lets the system choose a free port.
  f->socket().bind({asio::ip::make_address(origen), 0}, ec);
  co_await f->socket().async_connect({asio::ip::make_address("127.0.0.1"), puerto},
                                     asio::redirect_error(asio::use_awaitable, ec));
  co_return f;
}

// true si el servidor la cerró (dentro del plazo).
kit::Tarea<bool> cerrada(FlujoTcp& f, std::chrono::milliseconds plazo) {
  std::array<std::uint8_t, 16> b;
  auto n = co_await kit::con_plazo(plazo, f.leer(b));
  // Running out of time counts as still open, and so does receiving data; only an error or the end
  // of the stream counts as closed.
  co_return n && (!*n || **n == 0);
}

// Sin esperar nada: lo que ya llegó del servidor (su cierre, sobre todo) está
// en el socket. true si sigue abierta.
bool abierta_ahora(FlujoTcp& f) {
  asio::error_code ec;
  // Without this the synchronous read would block the thread on an open, silent connection instead
  // of returning would_block.
  f.socket().non_blocking(true, ec);
  std::array<std::uint8_t, 16> b;
  (void)f.socket().read_some(asio::buffer(b), ec);
  return ec == asio::error::would_block;
}

// Opens connections one after another, so their order of age is known, and follows which one gives
// way each time. Proven sessions must neither give way nor use up the pending places.
TEST_F(Servidor, LaConexionSinProbarMasAntiguaCedeSuSitioYLasProbadasNoCuentan) {
  AjustesServidor a;
  a.pendientes_maximas = 6;
  // With a total of 6 and 3 per origin, one address reaches its own limit well before the total,
  // so both rules can be seen separately.
  a.pendientes_por_origen = 3;
  abrir(a);
  struct Vista {
    bool primera_de_su_origen = false, primera_de_todas = false, entra = false, eco = false;
    std::vector<bool> abiertas;
    std::size_t conexiones = 0;
  };
  auto v = rt_.bloquear([&]() -> kit::Tarea<Vista> {
    Vista v;
    const auto ej = co_await asio::this_coro::executor;
    std::vector<std::unique_ptr<FlujoTcp>> a2, a3, a4, a5, a6;
    for (int i = 0; i < 3; ++i) a2.push_back(co_await ociosa(ej, "127.0.0.2", puerto()));
    // La cuarta de un origen se lleva la primera de ese origen.
    a2.push_back(co_await ociosa(ej, "127.0.0.2", puerto()));
    // Waiting for this close settles the count: a2 keeps three connections, and the three of a3
    // then fill the six places exactly.
    v.primera_de_su_origen = co_await cerrada(*a2[0], 2s);
    for (int i = 0; i < 3; ++i) a3.push_back(co_await ociosa(ej, "127.0.0.3", puerto()));
    // Con seis pendientes, la séptima (de otro origen) se lleva la más antigua de todas.
    a4.push_back(co_await ociosa(ej, "127.0.0.4", puerto()));
    v.primera_de_todas = co_await cerrada(*a2[1], 2s);
    // Un cliente de verdad entra aunque el tope esté lleno y, ya probado, no
    // cuenta: seis ociosas más no lo echan.
    ClienteCrudo legitimo(ej);
    // The client is itself pending until it proves its key, so it takes the place of a2[2]; once
    // proven it frees that place, leaving five pending.
    v.entra = co_await legitimo.entrar(puerto(), semilla_nueva());
    // The first of a5 fills the sixth place. The next five push out, in order, a2[3], a3[0],
    // a3[1], a3[2] and a4[0], so only a5 and a6 remain.
    for (int i = 0; i < 3; ++i) a5.push_back(co_await ociosa(ej, "127.0.0.5", puerto()));
    for (int i = 0; i < 3; ++i) a6.push_back(co_await ociosa(ej, "127.0.0.6", puerto()));
    (void)co_await cerrada(*a4[0], 2s);  // la última en salir: las anteriores ya salieron
    (void)co_await legitimo.enviar(TipoTrama::latido, {});
    auto eco = co_await legitimo.leer(2000ms);
    v.eco = eco && eco->tipo == TipoTrama::latido;
    for (auto* grupo : {&a2, &a3, &a4, &a5, &a6})
      for (auto& f : *grupo) v.abiertas.push_back(abierta_ahora(*f));
    // This count includes pending connections as well as proven ones: six idle ones plus the
    // client give 7.
    v.conexiones = servidor_->sesiones();
    co_return v;
  }());
  EXPECT_TRUE(v.primera_de_su_origen);
  EXPECT_TRUE(v.primera_de_todas);
  EXPECT_TRUE(v.entra);
  EXPECT_TRUE(v.eco);
  // Quedan las seis últimas (de .5 y .6) y el cliente probado.
  EXPECT_EQ(v.abiertas, (std::vector<bool>{false, false, false, false, false, false, false, false,
                                            true, true, true, true, true, true}));
  EXPECT_EQ(v.conexiones, 7u);
}

// Closes 300 connections at once and expects a single call to the hook for the whole burst, not
// one for each close.
TEST_F(Servidor, TrasUnaRafagaDeCierresDevuelveLaMemoriaLibre) {
  AjustesServidor a;
  int recortes = 0;
  a.tras_rafaga_de_cierres = [&] { ++recortes; };
  abrir(a);
  struct Vista {
    std::size_t abiertas = 0, tras_cerrar = 0;
    // Starting at -1 tells a step that was never reached from a real count of 0.
    int antes = -1, despues = -1;
  };
  auto v = rt_.bloquear([&]() -> kit::Tarea<Vista> {
    Vista v;
    const auto ej = co_await asio::this_coro::executor;
    std::vector<std::unique_ptr<FlujoTcp>> ociosas;
    for (int i = 0; i < 300; ++i) {
      const auto origen = "127.0.1." + std::to_string(1 + i % 10);
      ociosas.push_back(co_await ociosa(ej, origen.c_str(), puerto()));
    }
    // A connect can complete on the client side before the server has accepted it, so this waits
    // up to 2 s for the server's count to catch up.
    for (int i = 0; i < 200 && servidor_->sesiones() < ociosas.size(); ++i) (void)co_await kit::dormir(10ms);
    v.abiertas = servidor_->sesiones();
    // Read before any close: opening connections alone must not trigger the hook.
    v.antes = recortes;
    for (auto& f : ociosas) f->cerrar();
    // Un recorte tras un segundo sin más cierres; a los 11 s ya habría pasado
    // aunque los cierres siguieran.
    for (int i = 0; i < 600 && recortes == 0; ++i) (void)co_await kit::dormir(20ms);
    v.tras_cerrar = servidor_->sesiones();
    v.despues = recortes;
    co_return v;
  }());
  EXPECT_EQ(v.abiertas, 300u);
  EXPECT_EQ(v.antes, 0);
  EXPECT_EQ(v.tras_cerrar, 0u);
  EXPECT_EQ(v.despues, 1);
}

// The origin is the key of the per-origin limit. An IPv4 address counts whole, in either notation,
// while IPv6 addresses sharing their first 64 bits count as one: 2001:db8:1:2::1 and
// 2001:db8:1:2:ffff::9 match, 2001:db8:1:3::1 does not.
TEST(OrigenesRelay, UnaIpv4CuentaIgualMapeadaYUnaIpv6PorSuPrefijo) {
  const auto o = [](const char* d) { return origen_de(asio::ip::make_address(d)); };
  EXPECT_EQ(o("192.0.2.7"), o("::ffff:192.0.2.7"));
  EXPECT_NE(o("192.0.2.7"), o("192.0.2.8"));
  EXPECT_EQ(o("2001:db8:1:2::1"), o("2001:db8:1:2:ffff::9"));
  EXPECT_NE(o("2001:db8:1:2::1"), o("2001:db8:1:3::1"));
  // Una IPv6 cuyo /64 se parece a una IPv4 mapeada no se confunde con ella.
  EXPECT_NE(o("::2"), o("0.0.0.0"));
}

// Una consulta TXT por el id partido en dos etiquetas.
std::vector<std::uint8_t> consulta_txt(const IdEquipo& id) {
  // The 12-byte DNS header: query id 0x1234, the recursion-desired flag, one question and no other
  // records.
  std::vector<std::uint8_t> q{0x12, 0x34, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
  const auto hex = tavro::a_hex(id);
  // The id takes 64 hex digits and a DNS label holds at most 63 bytes, hence the two halves of 32.
  // Each label goes behind a byte with its length.
  for (const auto& e : {hex.substr(0, 32), hex.substr(32), std::string("relay"), std::string("internal")}) {
    q.push_back(static_cast<std::uint8_t>(e.size()));
    q.insert(q.end(), e.begin(), e.end());
  }
  // The zero byte ends the name; then come type 16 (TXT) and class 1 (IN), two bytes each.
  q.insert(q.end(), {0, 0, 16, 0, 1});
  return q;
}

// x publishes two addresses, and they are looked up by relay session, by HTTP and by DNS. y
// publishes nothing, so asking for it shows the negative answer of the last two.
TEST_F(Servidor, LaBusquedaContestaLoQueCadaIdPublicoDeSiMismo) {
  abrir();
  const auto x = semilla_nueva(), y = semilla_nueva();
  const auto id_x = *id_de_semilla(x.bytes()), id_y = *id_de_semilla(y.bytes());
  const std::vector<Direccion> publicadas{{asio::ip::make_address("192.0.2.7"), 4000},
                                          {asio::ip::make_address("2001:db8::7"), 4001}};
  struct Vista {
    std::vector<Direccion> por_sesion;
    std::string http_x, http_y;
    std::vector<std::uint8_t> dns_x, dns_y;
  };
  auto v = rt_.bloquear([&]() -> kit::Tarea<Vista> {
    Vista v;
    ClienteCrudo cx(rt_.ejecutor()), cy(rt_.ejecutor());
    if (!co_await cx.entrar(puerto(), x) || !co_await cy.entrar(puerto(), y)) co_return v;
    std::vector<std::uint8_t> c;
    poner_direcciones(c, publicadas);
    (void)co_await cx.enviar(TipoTrama::publicar, c);
    (void)co_await cy.enviar(TipoTrama::buscar, cuerpo_con_id(id_x, {}));
    // por_sesion is filled only if the frame type, the id and the address list all check out;
    // otherwise it stays empty and the comparison below fails.
    if (auto t = co_await cy.leer(); t && t->tipo == TipoTrama::encontrado)
      if (auto ci = leer_con_id(t->cuerpo); ci && ci->id == id_x)
        if (auto ds = leer_direcciones(ci->resto)) v.por_sesion = *ds;
    const auto http = [&](const IdEquipo& id) -> kit::Tarea<std::string> {
      FlujoTcp f(rt_.ejecutor());
      asio::error_code ec;
      co_await f.socket().async_connect({asio::ip::make_address("127.0.0.1"), puerto()},
                                        asio::redirect_error(asio::use_awaitable, ec));
      (void)co_await f.escribir(bytes("GET /nexo/direcciones/" + tavro::a_hex(id) + " HTTP/1.1\r\nHost: x\r\n\r\n"));
      std::string todo;
      std::array<std::uint8_t, 1024> b;
      // The response ends when the server closes the connection; no length header is read, so this
      // depends on the server closing after it answers.
      for (;;) {
        auto n = co_await f.leer(b);
        if (!n || *n == 0) break;
        todo.append(reinterpret_cast<const char*>(b.data()), *n);
      }
      co_return todo;
    };
    v.http_x = co_await http(id_x);
    v.http_y = co_await http(id_y);
    asio::ip::udp::socket u(rt_.ejecutor(), asio::ip::udp::endpoint(asio::ip::udp::v4(), 0));
    const asio::ip::udp::endpoint dns(asio::ip::make_address("127.0.0.1"), *servidor_->puerto_dns());
    // Pairs of pointers let the loop write each reply straight into its field of v.
    for (auto [id, destino] : {std::pair{&id_x, &v.dns_x}, std::pair{&id_y, &v.dns_y}}) {
      u.send_to(asio::buffer(consulta_txt(*id)), dns);
      std::array<std::uint8_t, 1024> b;
      asio::error_code ec;
      // UDP gives no sign of a lost packet, so the wait is bounded; without a reply the
      // destination stays empty and the size check stops the test before indexing it.
      auto n = co_await kit::con_plazo(
          2s, [&]() -> kit::Tarea<std::size_t> {
            co_return co_await u.async_receive(asio::buffer(b), asio::redirect_error(asio::use_awaitable, ec));
          }());
      if (n && !ec) destino->assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(*n));
    }
    co_return v;
  }());
  EXPECT_EQ(v.por_sesion, publicadas);
  EXPECT_TRUE(v.http_x.starts_with("HTTP/1.1 200")) << v.http_x;
  // Matching from the blank line after the headers to the end pins the whole body: one address per
  // line, in the order published, with the IPv6 one in brackets.
  EXPECT_TRUE(v.http_x.ends_with("\r\n\r\n192.0.2.7:4000\n[2001:db8::7]:4001\n")) << v.http_x;
  EXPECT_TRUE(v.http_y.starts_with("HTTP/1.1 404")) << v.http_y;
  // 12 is the size of a DNS header, so bytes 3 and 7 exist from here on.
  ASSERT_GE(v.dns_x.size(), 12u);
  // The response code is the low half of this byte; the mask drops the flags above it.
  EXPECT_EQ(v.dns_x[3] & 0x0F, 0);  // NOERROR
  EXPECT_EQ(v.dns_x[7], 2);         // dos respuestas TXT
  const std::string texto(v.dns_x.begin(), v.dns_x.end());
  EXPECT_NE(texto.find("192.0.2.7:4000"), std::string::npos);
  EXPECT_NE(texto.find("[2001:db8::7]:4001"), std::string::npos);
  ASSERT_GE(v.dns_y.size(), 12u);
  EXPECT_EQ(v.dns_y[3] & 0x0F, 3);  // NXDOMAIN: y no publicó nada
}

// The reader must give the same frames however the stream is cut, and must stay failed after the
// first invalid header.
TEST(TramasRelay, ElLectorAceptaCualquierCorteYRechazaLoQueNoEsDelProtocolo) {
  const auto t1 = codificar(TipoTrama::datagrama, std::vector<std::uint8_t>(40, 9));
  const auto t2 = codificar(TipoTrama::latido, {});
  std::vector<std::uint8_t> flujo(t1);
  flujo.insert(flujo.end(), t2.begin(), t2.end());
  // The stream has 46 bytes: 3 + 40 for the datagram and 3 for the heartbeat. Pieces of 1 and 2
  // split the headers, and 100 offers both frames at once.
  for (std::size_t trozo : {1u, 2u, 3u, 7u, 100u}) {
    SCOPED_TRACE(trozo);
    LectorTramas l(64);
    std::vector<Trama> leidas;
    std::span<const std::uint8_t> resto(flujo);
    while (!resto.empty()) {
      auto n = l.anadir(resto.subspan(0, std::min(trozo, resto.size())));
      ASSERT_TRUE(n.ok());
      // anadir may take less than it was given, because it stops at the end of a frame: with
      // pieces of 100 it takes 43 bytes, and the 3 left over go in on the next turn, after tomar.
      resto = resto.subspan(*n);
      if (l.lista()) leidas.push_back(l.tomar());
    }
    ASSERT_EQ(leidas.size(), 2u);
    EXPECT_EQ(leidas[0].tipo, TipoTrama::datagrama);
    EXPECT_EQ(leidas[0].cuerpo, std::vector<std::uint8_t>(40, 9));
    EXPECT_EQ(leidas[1].tipo, TipoTrama::latido);
    EXPECT_TRUE(leidas[1].cuerpo.empty());
  }
  // Only headers are given, with no body, so the refusal must come from the type or the length
  // alone; in the last one the length is 65 against a limit of 64.
  for (const auto& [caso, cabecera] : {std::pair{"tipo 0", std::vector<std::uint8_t>{0, 0, 1}},
                                       std::pair{"tipo desconocido", std::vector<std::uint8_t>{200, 0, 1}},
                                       std::pair{"largo de más", std::vector<std::uint8_t>{4, 0, 65}}}) {
    SCOPED_TRACE(caso);
    LectorTramas l(64);
    EXPECT_FALSE(l.anadir(cabecera).ok());
    // t2 is a valid frame, accepted in the loop above, so only the earlier error can explain its
    // refusal here.
    EXPECT_FALSE(l.anadir(t2).ok());  // un flujo roto no vuelve a leerse
  }
}

}  // namespace
}  // namespace nexo::relay::pruebas
