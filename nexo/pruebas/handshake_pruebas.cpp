/*
 * Runs real handshakes over loopback and checks what each side ends up with: group, remote id,
 * ALPN, path, or the error text. Most tests open endpoints with `abrir(ajustes())` and let
 * `correr` drive `conectar_par` or a lone `conectar` to its end. With a lone `conectar`, a
 * coroutine launched beforehand plays the answering side, except where the call must fail for lack
 * of an address. The last two tests call with a raw client on its own UDP socket, so its groups,
 * key and ALPN can be set freely, and read the server's outcome from `Aceptados`.
 */
#include <cctype>
#include <string>

#include "aceptador.hpp"
#include "comun.hpp"
#include "nexo/grupos.hpp"
#include "tavro/id_corto.hpp"

namespace nexo::pruebas {
namespace {

using Handshake = ConRuntime;

TEST_F(Handshake, HibridoConIdsYAlpnEnLosDosLados) {
  auto a = abrir(ajustes());
  auto b = abrir(ajustes());
  auto par = correr(conectar_par(a, b));
  // ASSERT rather than EXPECT: the results are dereferenced below, so the test must stop here if
  // either side failed.
  ASSERT_TRUE(par.cliente.ok()) << par.cliente.error().texto();
  ASSERT_TRUE(par.servidor.ok()) << par.servidor.error().texto();
  // The literal pins the value sent on the wire, 0x11EC (4588), which is X25519MLKEM768 in TLS,
  // whatever the named constants hold.
  EXPECT_EQ(par.cliente->grupo(), std::optional<std::uint16_t>(0x11EC));
  EXPECT_EQ(par.servidor->grupo(), std::optional<std::uint16_t>(0x11EC));
  EXPECT_EQ(par.cliente->id_remoto(), b.id());
  EXPECT_EQ(par.servidor->id_remoto(), a.id());  // el servidor aprende la llave del cliente
  EXPECT_EQ(par.cliente->alpn(), ALPN);
  EXPECT_EQ(par.servidor->alpn(), ALPN);
  EXPECT_TRUE(par.cliente->saliente());
  EXPECT_FALSE(par.servidor->saliente());
  auto camino = par.cliente->camino();
  ASSERT_TRUE(camino);
  EXPECT_EQ(camino->remoto, en_loopback(b));
  EXPECT_FALSE(camino->relay);
  EXPECT_GT(camino->rtt.count(), 0);
  EXPECT_GT(par.cliente->estadisticas().bytes_recibidos, 0u);
  // La libreta recuerda por dónde se llegó a cada uno.
  EXPECT_EQ(a.direcciones_conocidas(b.id()), std::vector<Direccion>{en_loopback(b)});
  // B took this call rather than making it, so accepting must fill the address book too, with a
  // single entry.
  EXPECT_EQ(b.direcciones_conocidas(a.id()).size(), 1u);
}

TEST_F(Handshake, UnParSoloX25519TerminaEnX25519) {
  struct Caso { bool cliente_clasico; bool servidor_clasico; };
  // One side is limited at a time, first the caller and then the answerer. X25519 is then the only
  // group both share, so either case must settle on it instead of failing.
  for (const auto caso : {Caso{true, false}, Caso{false, true}}) {
    auto ac = ajustes();
    ac.solo_x25519 = caso.cliente_clasico;
    auto as = ajustes();
    as.solo_x25519 = caso.servidor_clasico;
    auto a = abrir(std::move(ac));
    auto b = abrir(std::move(as));
    auto par = correr(conectar_par(a, b));
    ASSERT_TRUE(par.cliente.ok()) << par.cliente.error().texto();
    ASSERT_TRUE(par.servidor.ok()) << par.servidor.error().texto();
    EXPECT_EQ(par.cliente->grupo(), std::optional<std::uint16_t>(GRUPO_X25519));
    EXPECT_EQ(par.servidor->grupo(), std::optional<std::uint16_t>(GRUPO_X25519));
    EXPECT_EQ(nombre_de_grupo(*par.cliente->grupo()), "X25519");
  }
}

TEST_F(Handshake, LlamarAUnIdQueElOtroNoTieneFalla) {
  auto a = abrir(ajustes());
  auto b = abrir(ajustes());
  auto c = abrir(ajustes());
  // En la dirección de B contesta B, pero se llama al id de C.
  auto par = correr(conectar_par(a, b, &c.id()));
  ASSERT_FALSE(par.cliente.ok());
  EXPECT_NE(par.cliente.error().texto().find("no tiene la llave del id llamado"), std::string::npos)
      << par.cliente.error().texto();
  // The answering side must fail as well: no connection may be left standing on B for a call meant
  // for C.
  EXPECT_FALSE(par.servidor.ok());
}

TEST_F(Handshake, AlpnDistintoSeRechaza) {
  auto a = abrir(ajustes("tavro/otro/1"));
  auto b = abrir(ajustes());
  auto par = correr(conectar_par(a, b));
  ASSERT_FALSE(par.cliente.ok());
  // The caller's text is checked only for the short id of B. The ALPN cause itself is checked on
  // the server's side, in the last test.
  EXPECT_NE(par.cliente.error().texto().find("no se pudo conectar con " + tavro::id_corto(b.id())), std::string::npos)
      << par.cliente.error().texto();
  EXPECT_FALSE(par.servidor.ok());
}

TEST_F(Handshake, RechazarUnIntentoFallaEnseguidaEnElQueLlama) {
  auto a = abrir(ajustes());
  auto b = abrir(ajustes());
  // The endpoint goes in as a parameter, not a capture: the lambda object dies at the end of this
  // statement, while the coroutine frame keeps its parameters. The frame holds only a reference,
  // so `b` has to outlive it.
  kit::lanzar(rt_.ejecutor(), [](Endpoint& s) -> kit::Tarea<void> {
    if (auto e = co_await s.aceptar()) e->rechazar();
  }(b));
  const auto t0 = ahora();
  auto c = correr(a.conectar(b.id(), {en_loopback(b)}));
  ASSERT_FALSE(c.ok());
  // Rechazado en el transporte, no por el plazo del handshake (10 s).
  EXPECT_LT(ahora() - t0, 5s);
}

TEST_F(Handshake, SinDireccionNiRelayFallaConClaridadYLaLibretaSirveLuego) {
  auto a = abrir(ajustes());
  auto b = abrir(ajustes());
  EXPECT_FALSE(a.tiene_relay());
  auto sin = correr(a.conectar(b.id(), {}));
  ASSERT_FALSE(sin.ok());
  EXPECT_EQ(sin.error().texto(), "no se conoce ninguna dirección de " + tavro::id_corto(b.id()) + " y el endpoint no tiene relay");
  {
    // The block drops both connections before the next call, which then starts from the address
    // book and not from objects held here.
    auto par = correr(conectar_par(a, b));
    ASSERT_TRUE(par.cliente.ok());
  }
  // Ahora la dirección está en la libreta: basta con el id.
  auto [tx, rx] = kit::ranura<tavro::Resultado<Conexion>>();
  kit::lanzar(rt_.ejecutor(), [](Endpoint& s, kit::RanuraEmisor<tavro::Resultado<Conexion>> t) -> kit::Tarea<void> {
    t.enviar(co_await aceptar_una(s));
  }(b, std::move(tx)));
  // The same empty hint list that failed above now succeeds.
  auto otra = correr(a.conectar(b.id(), {}));
  ASSERT_TRUE(otra.ok()) << otra.error().texto();
  EXPECT_EQ(otra->id_remoto(), b.id());
  auto s = correr(rx.recibir());
  // Checked from the outside in: the wait was not cancelled, the slot holds a value, and that
  // value is a good connection. Short-circuiting keeps each layer from being opened before it is
  // known to be there.
  ASSERT_TRUE(!s.cancelada() && *s && (*s)->ok());
}

}  // namespace
}  // namespace nexo::pruebas

namespace nexo::pruebas {
namespace {

TEST_F(Handshake, TambienPorIpv6) {
  auto a = abrir(ajustes());
  auto b = abrir(ajustes());
  // The second port is the IPv6 one, so fewer than two means there is nothing to call.
  if (b.puertos().size() < 2) GTEST_SKIP() << "la máquina no tiene IPv6";
  const Direccion v6(asio::ip::make_address("::1"), b.puertos()[1]);
  kit::lanzar(rt_.ejecutor(), [](Endpoint& s) -> kit::Tarea<void> { (void)co_await aceptar_una(s); }(b));
  auto c = correr(a.conectar(b.id(), {v6}));
  ASSERT_TRUE(c.ok()) << c.error().texto();
  EXPECT_EQ(c->camino()->remoto, v6);
  // IPv6 addresses go in brackets to keep their colons apart from the port's: port 50000 gives
  // "[::1]:50000".
  EXPECT_EQ(c->camino()->texto(), "[::1]:" + std::to_string(b.puertos()[1]));
  EXPECT_EQ(c->grupo(), std::optional<std::uint16_t>(GRUPO_X25519MLKEM768));
}

}  // namespace
}  // namespace nexo::pruebas

namespace nexo::pruebas {
namespace {

TEST_F(Handshake, UnaPistaMuertaNoGastaElPlazoDeLaSiguiente) {
  auto a = abrir(ajustes());
  auto b = abrir(ajustes());
  // Un socket que calla: la primera pista nunca contesta.
  asio::ip::udp::socket mudo(rt_.contexto(), Direccion(asio::ip::make_address("127.0.0.1"), 0));
  kit::lanzar(rt_.ejecutor(), [](Endpoint& s) -> kit::Tarea<void> { (void)co_await aceptar_una(s); }(b));
  const auto t0 = ahora();
  // The mute address must come first, otherwise B would answer at once and prove nothing. Its
  // socket stays open, so datagrams sent there are swallowed instead of bounced as unreachable.
  auto c = correr(a.conectar(b.id(), {mudo.local_endpoint(), en_loopback(b)}));
  ASSERT_TRUE(c.ok()) << c.error().texto();
  EXPECT_EQ(c->camino()->remoto, en_loopback(b));
  EXPECT_LT(ahora() - t0, 5s);  // el handshake de la muerta tardaría 10 s
}

}  // namespace
}  // namespace nexo::pruebas

namespace nexo::pruebas {
namespace {

std::string en_minusculas(std::string s) {
  // `tolower` is undefined for negative values other than EOF, and `char` may be signed: byte 0xC3
  // would arrive as -61 without the cast.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Con otra pila de cliente y su propia lista de grupos: el servidor prefiere
// el híbrido siempre que el cliente lo tenga, aunque mande antes la clave de
// X25519 (se le pide la otra con un HelloRetryRequest).
TEST_F(Handshake, ElServidorPrefiereElHibridoAunqueElClienteOfrezcaAntesX25519) {
  struct Caso {
    const char* grupos_cliente;
    const char* grupo;
    std::uint16_t numero;
  };
  // Only the first case needs the retry: the client leads with X25519 and the server asks for the
  // hybrid. The second already leads with the hybrid, and the third lacks it, so X25519 is the
  // right result there.
  for (const auto caso : {Caso{"X25519:X25519MLKEM768", "X25519MLKEM768", GRUPO_X25519MLKEM768},
                          Caso{"X25519MLKEM768:X25519", "X25519MLKEM768", GRUPO_X25519MLKEM768},
                          Caso{"X25519", "X25519", GRUPO_X25519}}) {
    SCOPED_TRACE(caso.grupos_cliente);
    auto s = abrir(ajustes());
    auto aceptados = std::make_shared<Aceptados>();
    kit::lanzar(rt_.ejecutor(), aceptar_todo(s, aceptados));
    OpcionesCrudo o;
    o.grupos = caso.grupos_cliente;
    ContextoCrudo ctx(o);
    asio::ip::udp::socket socket(rt_.contexto(), loopback());
    ClienteCrudo c(ctx, rt_.reloj(), socket.local_endpoint(), en_loopback(s));
    correr(conversar(socket, c, en_loopback(s), 10000ms));
    ASSERT_TRUE(c.hecho());
    EXPECT_EQ(en_minusculas(c.grupo()), en_minusculas(caso.grupo));
    // The client can finish before the server has recorded the connection, so wait for the count
    // before indexing `conexiones`.
    ASSERT_TRUE(esperar_hasta(rt_, [&] { return aceptados->hechos == 1; }));
    EXPECT_EQ(aceptados->conexiones[0].grupo(), std::optional<std::uint16_t>(caso.numero));
  }
}

// Las alertas que cierran un handshake aquí se registran con su nombre, no
// como "unknown".
TEST_F(Handshake, UnFalloTlsDiceQueAlertaFue) {
  struct Caso {
    const char* nombre;
    OpcionesCrudo opciones;
    const char* texto;
  };
  OpcionesCrudo sin_llave;
  sin_llave.con_llave = false;
  OpcionesCrudo otro_alpn;
  otro_alpn.alpn = "tavro/otro/1";
  for (const auto& caso : {Caso{"sin llave", sin_llave, "fallo TLS: falta la llave del otro (certificate_required)"},
                           Caso{"otro ALPN", otro_alpn,
                                "fallo TLS: ningún protocolo de aplicación en común (no_application_protocol)"}}) {
    SCOPED_TRACE(caso.nombre);
    auto s = abrir(ajustes());
    auto aceptados = std::make_shared<Aceptados>();
    kit::lanzar(rt_.ejecutor(), aceptar_todo(s, aceptados));
    ContextoCrudo ctx(caso.opciones);
    asio::ip::udp::socket socket(rt_.contexto(), loopback());
    ClienteCrudo c(ctx, rt_.reloj(), socket.local_endpoint(), en_loopback(s));
    // The client's own outcome is not asserted: in TLS 1.3 it can consider the handshake finished
    // before the server rejects its missing certificate. The verdict is read on the server
    // instead.
    correr(conversar(socket, c, en_loopback(s), 10000ms));
    ASSERT_TRUE(esperar_hasta(rt_, [&] { return aceptados->fallidos == 1; }));
    EXPECT_NE(aceptados->errores[0].find(caso.texto), std::string::npos) << aceptados->errores[0];
    EXPECT_EQ(aceptados->errores[0].find("unknown"), std::string::npos) << aceptados->errores[0];
  }
}

}  // namespace
}  // namespace nexo::pruebas
