// La defensa de los handshakes entrantes: Retry sin estado bajo carga, tokens
// que valen una vez y solo desde su dirección, topes por endpoint y por
// dirección, y plazos más cortos para quien no validó su dirección.

#include <ngtcp2/ngtcp2_crypto.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <list>
#include <set>

#include "aceptador.hpp"
#include "tavro/aleatorio.hpp"

namespace nexo::pruebas {
namespace {

using Defensa = ConRuntime;

TEST_F(Defensa, ElRetryLlegaConCargaYNoEnReposo) {
  auto s = abrir(ajustes());
  auto aceptados = std::make_shared<Aceptados>();
  kit::lanzar(rt_.ejecutor(), aceptar_todo(s, aceptados));
  auto cliente = abrir(ajustes());

  // En reposo, el primer contacto no paga el viaje del Retry.
  auto en_reposo = correr(cliente.conectar(s.id(), {en_loopback(s)}));
  ASSERT_TRUE(en_reposo.ok()) << en_reposo.error().texto();
  EXPECT_EQ(s.estadisticas().retries_enviados, 0u);
  ASSERT_TRUE(esperar_hasta(rt_, [&] { return aceptados->hechos == 1; }));

  // Con tantos handshakes a medias como el umbral (de direcciones que callan),
  // al siguiente se le pide un token; lo devuelve y se le atiende.
  ContextoCrudo ctx({});
  std::list<Mudo> mudos;
  for (std::size_t i = 0; i < Ajustes{}.umbral_retry; ++i) mudos.emplace_back(rt_, ctx, en_loopback(s));
  ASSERT_TRUE(esperar_hasta(rt_, [&] { return s.estadisticas().handshakes_en_curso >= Ajustes{}.umbral_retry; }));
  auto con_carga = correr(cliente.conectar(s.id(), {en_loopback(s)}));
  ASSERT_TRUE(con_carga.ok()) << con_carga.error().texto();
  EXPECT_GE(s.estadisticas().retries_enviados, 1u);
  EXPECT_EQ(con_carga->id_remoto(), s.id());
  ASSERT_TRUE(esperar_hasta(rt_, [&] { return aceptados->hechos == 2; }));
  // El servidor aprendió la llave del que volvió con el token.
  EXPECT_EQ(aceptados->conexiones.back().id_remoto(), cliente.id());
}

TEST_F(Defensa, QuienDevuelveElTokenSeAtiendeYPuedeUsarLaConexion) {
  auto a = ajustes();
  a.umbral_retry = 0;  // Retry siempre
  auto s = abrir(std::move(a));
  auto cliente = abrir(ajustes());
  auto par = correr(conectar_par(cliente, s));
  ASSERT_TRUE(par.cliente.ok()) << par.cliente.error().texto();
  ASSERT_TRUE(par.servidor.ok()) << par.servidor.error().texto();
  EXPECT_GE(s.estadisticas().retries_enviados, 1u);
  EXPECT_EQ(s.estadisticas().tokens_rechazados, 0u);
  EXPECT_EQ(par.servidor->grupo(), std::optional<std::uint16_t>(0x11EC));
  // Un stream de ida y vuelta por la conexión validada.
  const std::vector<std::uint8_t> mensaje{1, 2, 3, 4};
  auto leido = correr([](Conexion c, Conexion s, std::vector<std::uint8_t> m) -> kit::Tarea<tavro::Resultado<std::vector<std::uint8_t>>> {
    auto st = co_await c.abrir_uni();
    if (!st) co_return std::move(st).error();
    TAVRO_CO_COMPROBAR(co_await st->escribir_todo(m));
    TAVRO_CO_COMPROBAR(st->terminar());
    auto r = co_await s.aceptar_uni();
    if (!r) co_return std::move(r).error();
    co_return co_await r->leer_hasta_el_final(1024);
  }(*par.cliente, *par.servidor, mensaje));
  ASSERT_TRUE(leido.ok()) << leido.error().texto();
  EXPECT_EQ(*leido, mensaje);
}

// Un token que no es nuestro, no es para esa dirección o caducó se rechaza sin
// estado con INVALID_TOKEN: el cliente lo sabe enseguida y no hay intento.
TEST_F(Defensa, UnTokenFalsoAjenoOCaducadoSeRechaza) {
  auto a = ajustes();
  a.umbral_retry = 0;
  a.vida_token_retry = 1000ms;
  auto s = abrir(std::move(a));
  auto aceptados = std::make_shared<Aceptados>();
  kit::lanzar(rt_.ejecutor(), aceptar_todo(s, aceptados));
  ContextoCrudo ctx({});
  const auto servidor = en_loopback(s);

  // Un token de verdad, pedido desde `socket` con un primer vuelo.
  const auto pedir_token = [&](asio::ip::udp::socket& socket) {
    ClienteCrudo c(ctx, rt_.reloj(), socket.local_endpoint(), servidor);
    enviar_todos(socket, c.escribir(), servidor);
    auto d = rt_.bloquear(recibir_uno(socket, 5000ms));
    EXPECT_TRUE(d);
    auto r = d ? leer_retry(*d) : std::nullopt;
    EXPECT_TRUE(r) << "no llegó un Retry";
    // El primer vuelo son dos datagramas, y cada uno tuvo su Retry.
    (void)rt_.bloquear(recibir_uno(socket, 200ms));
    return r.value_or(RetryLeido{});
  };

  struct Caso {
    const char* nombre;
    // Da el id de conexión y el token con que llama el cliente desde `socket`.
    std::function<std::pair<ngtcp2_cid, Datagrama>(asio::ip::udp::socket&)> preparar;
  };
  const std::vector<Caso> casos = {
      {"cifrado con otra llave",
       [&](asio::ip::udp::socket& socket) {
         std::uint8_t llave[32];
         tavro::bytes_al_azar(llave);
         ngtcp2_cid id{}, original{};
         id.datalen = 16;
         original.datalen = 18;
         tavro::bytes_al_azar(std::span(id.data, id.datalen));
         tavro::bytes_al_azar(std::span(original.data, original.datalen));
         ngtcp2_sockaddr_union sa{};
         const auto local = socket.local_endpoint();
         std::memcpy(&sa, local.data(), local.size());
         Datagrama token(NGTCP2_CRYPTO_MAX_RETRY_TOKENLEN);
         const auto n = ngtcp2_crypto_generate_retry_token(
             token.data(), llave, sizeof llave, NGTCP2_PROTO_VER_V1, &sa.sa, static_cast<ngtcp2_socklen>(local.size()),
             &id, &original, static_cast<std::uint64_t>(ahora().time_since_epoch().count()));
         token.resize(static_cast<std::size_t>(std::max<ngtcp2_ssize>(n, 0)));
         return std::pair{id, token};
       }},
      {"con la marca de Retry y bytes al azar",
       [&](asio::ip::udp::socket&) {
         Datagrama token(64);
         tavro::bytes_al_azar(token);
         token[0] = NGTCP2_CRYPTO_TOKEN_MAGIC_RETRY;
         ngtcp2_cid id{};
         id.datalen = 16;
         tavro::bytes_al_azar(std::span(id.data, id.datalen));
         return std::pair{id, token};
       }},
      {"dado a otra dirección",
       [&](asio::ip::udp::socket&) {
         asio::ip::udp::socket otro(rt_.contexto(), loopback());
         auto r = pedir_token(otro);
         return std::pair{r.scid, r.token};
       }},
      {"caducado",
       [&](asio::ip::udp::socket& socket) {
         auto r = pedir_token(socket);
         (void)rt_.bloquear(kit::dormir(1500ms));
         return std::pair{r.scid, r.token};
       }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    asio::ip::udp::socket socket(rt_.contexto(), loopback());
    const auto [id, token] = caso.preparar(socket);
    ASSERT_FALSE(token.empty());
    const auto rechazados = s.estadisticas().tokens_rechazados;
    ClienteCrudo c(ctx, rt_.reloj(), socket.local_endpoint(), servidor, &id, token);
    auto conversacion = correr(conversar(socket, c, servidor, 5000ms));
    EXPECT_FALSE(c.hecho());
    EXPECT_EQ(c.codigo_cierre(), std::optional<std::uint64_t>(NGTCP2_INVALID_TOKEN));
    EXPECT_GT(s.estadisticas().tokens_rechazados, rechazados);
  }
  (void)rt_.bloquear(kit::dormir(100ms));
  EXPECT_EQ(aceptados->entrantes, 0u);
  EXPECT_EQ(s.estadisticas().handshakes_en_curso, 0u);
}

// El mismo Initial con su token, repetido desde la misma dirección cuando la
// primera conexión ya no existe, no abre otra.
TEST_F(Defensa, UnTokenYaUsadoSeRechazaAunqueVuelvaDeSuDireccion) {
  auto a = ajustes();
  a.umbral_retry = 0;
  auto s = abrir(std::move(a));
  auto aceptados = std::make_shared<Aceptados>();
  kit::lanzar(rt_.ejecutor(), aceptar_todo(s, aceptados));
  ContextoCrudo ctx({});
  const auto servidor = en_loopback(s);
  asio::ip::udp::socket socket(rt_.contexto(), loopback());
  ClienteCrudo c(ctx, rt_.reloj(), socket.local_endpoint(), servidor);
  auto conversacion = correr(conversar(socket, c, servidor, 10000ms));
  ASSERT_TRUE(c.recibio_retry());
  ASSERT_TRUE(c.hecho());
  std::vector<Datagrama> con_token;
  for (const auto& d : conversacion.enviados)
    if (lleva_token(d)) con_token.push_back(d);
  ASSERT_FALSE(con_token.empty());
  ASSERT_TRUE(esperar_hasta(rt_, [&] { return aceptados->hechos == 1; }));
  aceptados->conexiones.clear();  // el servidor la cierra y, pasado el cierre, la olvida

  // Mientras la conexión vive, lo repetido va a ella; olvidada, el token se
  // rechaza en lugar de abrir otro intento.
  EXPECT_TRUE(esperar_hasta(rt_, [&] {
    enviar_todos(socket, con_token, servidor);
    (void)rt_.bloquear(kit::dormir(50ms));
    return s.estadisticas().tokens_rechazados > 0;
  }));
  EXPECT_EQ(aceptados->entrantes, 1u);
}

// Topes de 4 por dirección y 6 en el endpoint, sin umbral de Retry que los
// tape: al llenarse, se va el más viejo sin validar; un validado no se tira.
TEST_F(Defensa, AlLlenarseSeTiraAlMasViejoSinValidarDeLaDireccionOElEndpoint) {
  auto a = ajustes();
  a.handshakes_max = 6;
  a.handshakes_max_por_direccion = 4;
  a.umbral_retry = 100;
  auto s = abrir(std::move(a));  // la aplicación no acepta: todo se queda en curso
  ContextoCrudo ctx({});
  const auto servidor = en_loopback(s);
  const auto en_curso = [&](std::uint64_t n) {
    return esperar_hasta(rt_, [&] { return s.estadisticas().handshakes_en_curso == n; });
  };
  std::list<Mudo> de_2, de_1;
  for (int i = 0; i < 4; ++i) {
    de_2.emplace_back(rt_, ctx, servidor, "127.0.0.2");
    ASSERT_TRUE(en_curso(static_cast<std::uint64_t>(i + 1)));
  }
  // La dirección está llena: un quinto sin validar recibe un Retry; con el
  // token, entra en lugar del más viejo sin validar de su dirección.
  asio::ip::udp::socket quinto(rt_.contexto(), loopback("127.0.0.2"));
  ClienteCrudo c(ctx, rt_.reloj(), quinto.local_endpoint(), servidor);
  enviar_todos(quinto, c.escribir(), servidor);
  auto retry = correr(recibir_uno(quinto, 5000ms));
  ASSERT_TRUE(retry && leer_retry(*retry));
  EXPECT_EQ(s.estadisticas().handshakes_en_curso, 4u);
  ASSERT_EQ(c.leer(*retry), 0);
  enviar_todos(quinto, c.escribir(), servidor);
  ASSERT_TRUE(esperar_hasta(rt_, [&] { return s.estadisticas().handshakes_descartados == 1; }));
  EXPECT_EQ(s.estadisticas().handshakes_en_curso, 4u);
  // Dos de otra dirección llenan el endpoint; con el tercero se va el más
  // viejo sin validar de todos.
  for (int i = 0; i < 3; ++i) de_1.emplace_back(rt_, ctx, servidor, "127.0.0.1");
  ASSERT_TRUE(esperar_hasta(rt_, [&] { return s.estadisticas().handshakes_descartados == 2; }));
  EXPECT_EQ(s.estadisticas().handshakes_en_curso, 6u);

  std::set<Direccion> quedan;
  for (;;) {
    auto e = correr(kit::con_plazo(300ms, s.aceptar()));
    if (!e || !*e) break;
    quedan.insert((*e)->remoto());
  }
  auto viejo = de_2.begin();
  const Direccion primero = viejo->direccion(), segundo = (++viejo)->direccion();
  std::set<Direccion> esperados{quinto.local_endpoint()};
  for (const auto& m : de_2)
    if (m.direccion() != primero && m.direccion() != segundo) esperados.insert(m.direccion());
  for (const auto& m : de_1) esperados.insert(m.direccion());
  EXPECT_EQ(quedan, esperados);
}

// Con la dirección llena de handshakes validados, el siguiente validado se
// rechaza: ninguno que demostró su dirección se tira por otro.
TEST_F(Defensa, UnValidadoNoSeTiraPorOtroYElNuevoSeRechaza) {
  auto a = ajustes();
  a.umbral_retry = 0;
  a.handshakes_max_por_direccion = 1;
  auto s = abrir(std::move(a));  // la aplicación no acepta: todo se queda en curso
  ContextoCrudo ctx({});
  const auto servidor = en_loopback(s);
  asio::ip::udp::socket primero(rt_.contexto(), loopback("127.0.0.2")), segundo(rt_.contexto(), loopback("127.0.0.2"));
  ClienteCrudo uno(ctx, rt_.reloj(), primero.local_endpoint(), servidor),
      otro(ctx, rt_.reloj(), segundo.local_endpoint(), servidor);
  correr(conversar(primero, uno, servidor, 500ms));
  ASSERT_TRUE(uno.recibio_retry());
  ASSERT_EQ(s.estadisticas().handshakes_en_curso, 1u);
  correr(conversar(segundo, otro, servidor, 5000ms));
  EXPECT_TRUE(otro.recibio_retry());
  EXPECT_EQ(otro.codigo_cierre(), std::optional<std::uint64_t>(NGTCP2_CONNECTION_REFUSED));
  EXPECT_EQ(s.estadisticas().intentos_sin_sitio, 1u);
  EXPECT_EQ(s.estadisticas().handshakes_descartados, 0u);
  EXPECT_EQ(s.estadisticas().handshakes_en_curso, 1u);
  auto e = correr(kit::con_plazo(300ms, s.aceptar()));
  ASSERT_TRUE(e && *e);
  EXPECT_EQ((*e)->remoto(), primero.local_endpoint());
}

// Sin dirección validada, el handshake tiene su propio plazo, más corto.
TEST_F(Defensa, SinDireccionValidadaElHandshakeVenceAntes) {
  const auto servidor_con = [&](std::size_t umbral) {
    auto a = ajustes();
    a.plazo_handshake = 4000ms;
    a.plazo_handshake_sin_validar = 1000ms;
    a.umbral_retry = umbral;
    return abrir(std::move(a));
  };
  auto sin_validar = servidor_con(16);
  auto validado = servidor_con(0);
  auto fallos_sin = std::make_shared<Aceptados>(), fallos_con = std::make_shared<Aceptados>();
  kit::lanzar(rt_.ejecutor(), aceptar_todo(sin_validar, fallos_sin));
  kit::lanzar(rt_.ejecutor(), aceptar_todo(validado, fallos_con));
  ContextoCrudo ctx({});
  const auto t0 = ahora();
  Mudo mudo(rt_, ctx, en_loopback(sin_validar));
  // Este contesta al Retry con su token y luego calla.
  asio::ip::udp::socket socket(rt_.contexto(), loopback());
  ClienteCrudo c(ctx, rt_.reloj(), socket.local_endpoint(), en_loopback(validado));
  enviar_todos(socket, c.escribir(), en_loopback(validado));
  auto retry = correr(recibir_uno(socket, 5000ms));
  ASSERT_TRUE(retry && leer_retry(*retry));
  ASSERT_EQ(c.leer(*retry), 0);
  enviar_todos(socket, c.escribir(), en_loopback(validado));

  ASSERT_TRUE(esperar_hasta(rt_, [&] { return fallos_sin->fallidos == 1 && fallos_con->fallidos == 1; }, 15s));
  const auto t_sin = fallos_sin->fallos[0] - t0, t_con = fallos_con->fallos[0] - t0;
  EXPECT_GE(t_sin, 900ms);
  EXPECT_LT(t_sin, 3000ms);
  EXPECT_GE(t_con, 3900ms);
  for (const auto& e : {fallos_sin->errores[0], fallos_con->errores[0]})
    EXPECT_NE(e.find("el handshake no terminó a tiempo"), std::string::npos) << e;
}

}  // namespace
}  // namespace nexo::pruebas
