#include "comun.hpp"

#include "kit/cola.hpp"

namespace nexo::pruebas {
namespace {

using Datagramas = ConRuntime;

// Espera a que el descubrimiento del MTU del camino deje pasar `tam` bytes.
kit::Tarea<bool> esperar_datagrama_de(Conexion c, std::size_t tam) {
  for (int i = 0; i < 400; ++i) {
    if (c.datagrama_max().value_or(0) >= tam) co_return true;
    (void)co_await kit::dormir(25ms);
  }
  co_return false;
}

// Solo el que no cabe es grande: antes cualquier entrada inválida lo era, y
// el enlace mandaba por stream lo que no tenía arreglo troceando.
TEST(DatagramaGrande, SoloLaCategoriaDeLoQueNoCabe) {
  EXPECT_TRUE(es_datagrama_grande(tavro::Error::mensaje("x", tavro::Categoria::demasiado_grande).contexto("enviar")));
  EXPECT_FALSE(es_datagrama_grande(tavro::Error::mensaje("no hay dónde leer", tavro::Categoria::entrada_invalida)));
  EXPECT_FALSE(es_datagrama_grande(tavro::Error::mensaje("el otro equipo no admite datagramas")));
  EXPECT_FALSE(es_datagrama_grande(tavro::Error::mensaje("datagrama demasiado grande")));
}

TEST_F(Datagramas, DeUnPaqueteDelTunelEnLosDosSentidosYElQueNoCabeSeDice) {
  auto a = abrir(ajustes());
  auto b = abrir(ajustes());
  auto par = correr(conectar_par(a, b));
  ASSERT_TRUE(par.cliente.ok() && par.servidor.ok());
  Conexion c = *par.cliente, s = *par.servidor;
  ASSERT_TRUE(correr(esperar_datagrama_de(c, 1280)));
  ASSERT_TRUE(correr(esperar_datagrama_de(s, 1280)));

  const auto max = *c.datagrama_max();
  auto grande = c.enviar_datagrama(std::vector<std::uint8_t>(max + 1, 7));
  ASSERT_FALSE(grande.ok());
  EXPECT_TRUE(es_datagrama_grande(grande.error()));
  EXPECT_EQ(grande.error().categoria(), tavro::Categoria::demasiado_grande);

  struct Sentido { Conexion* de; Conexion* a; std::uint8_t marca; };
  for (const auto sentido : {Sentido{&c, &s, 1}, Sentido{&s, &c, 2}}) {
    std::vector<std::uint8_t> paquete(1280, sentido.marca);
    ASSERT_TRUE(sentido.de->enviar_datagrama(paquete).ok());
    auto r = correr(sentido.a->recibir_datagrama(), 10s);
    ASSERT_TRUE(r.ok()) << r.error().texto();
    EXPECT_EQ(*r, paquete);
  }
  EXPECT_EQ(c.estadisticas().datagramas_enviados, 1u);
  EXPECT_EQ(c.estadisticas().datagramas_recibidos, 1u);
}

// Un lector que ya espera despierta con el datagrama, y otro que espera
// después termina cuando la conexión se cierra, sin quedarse colgado.
TEST_F(Datagramas, QuienEsperaDespiertaConElDatagramaYConElCierre) {
  auto a = abrir(ajustes());
  auto b = abrir(ajustes());
  auto par = correr(conectar_par(a, b));
  ASSERT_TRUE(par.cliente.ok() && par.servidor.ok());
  Conexion c = *par.cliente, s = *par.servidor;
  ASSERT_TRUE(correr(esperar_datagrama_de(c, 100)));

  auto [tx, rx] = kit::cola<tavro::Resultado<std::vector<std::uint8_t>>>(4);
  const auto leer_uno = [](Conexion s, kit::Emisor<tavro::Resultado<std::vector<std::uint8_t>>> tx) -> kit::Tarea<void> {
    (void)tx.intentar_enviar(co_await s.recibir_datagrama());
  };
  correr([](Conexion c, Conexion s, auto leer_uno, auto tx, auto& rx) -> kit::Tarea<void> {
    const auto ejecutor = co_await asio::this_coro::executor;
    kit::lanzar(ejecutor, leer_uno(s, tx));
    (void)co_await kit::dormir(10ms);  // el lector ya duerme cuando sale el datagrama
    const std::vector<std::uint8_t> paquete(100, 9);
    EXPECT_TRUE(c.enviar_datagrama(paquete).ok());
    auto r = co_await rx.recibir();
    EXPECT_TRUE(!r.cancelada() && *r && (**r).ok() && (**r).valor() == paquete);

    kit::lanzar(ejecutor, leer_uno(s, tx));
    (void)co_await kit::dormir(10ms);
    c.cerrar(0, "");
    auto fin = co_await rx.recibir();
    EXPECT_TRUE(!fin.cancelada() && *fin && !(**fin).ok());
  }(c, s, leer_uno, tx, rx));
}

// Lo que la conexión manda tras leer un datagrama (su ACK) sale después de
// que el lector despertado haya dado un paso más con él: el paquete no espera
// en el receptor a que se envíe un ACK. Dos datagramas seguidos obligan a
// ngtcp2 a contestar con un ACK en la escritura que sigue a la lectura (de
// 1000 bytes, para que no quepan juntos en un mismo paquete QUIC).
TEST_F(Datagramas, ElLectorEntregaAntesDeQueSalgaElAck) {
  auto a = abrir(ajustes());
  auto b = abrir(ajustes());
  auto par = correr(conectar_par(a, b));
  ASSERT_TRUE(par.cliente.ok() && par.servidor.ok());
  Conexion c = *par.cliente, s = *par.servidor;
  ASSERT_TRUE(correr(esperar_datagrama_de(c, 1000)));
  (void)correr(kit::dormir(100ms));  // que se callen los ACK del handshake

  struct Vistos {
    std::uint64_t al_leer = 0, tras_un_paso = 0;
  };
  auto [tx, rx] = kit::cola<std::uint64_t>(4);
  auto [fin_tx, fin_rx] = kit::cola<Vistos>(1);
  correr([](Conexion c, Conexion s, kit::Emisor<std::uint64_t> tx, kit::Receptor<std::uint64_t>& rx,
            kit::Emisor<Vistos> fin_tx, kit::Receptor<Vistos>& fin_rx) -> kit::Tarea<void> {
    const auto ejecutor = co_await asio::this_coro::executor;
    // El lector pasa el datagrama a otra tarea por una cola, como el proceso
    // de red lo pasa a la escritora de la tubería.
    kit::lanzar(ejecutor, [](Conexion s, kit::Emisor<std::uint64_t> tx) -> kit::Tarea<void> {
      auto d = co_await s.recibir_datagrama();
      if (d.ok()) (void)tx.intentar_enviar(s.estadisticas().paquetes_enviados);
    }(s, tx));
    kit::lanzar(ejecutor, [](Conexion s, kit::Receptor<std::uint64_t>& rx, kit::Emisor<Vistos> fin) -> kit::Tarea<void> {
      auto v = co_await rx.recibir();
      if (!v.cancelada() && *v) (void)fin.intentar_enviar(Vistos{**v, s.estadisticas().paquetes_enviados});
    }(s, rx, fin_tx));
    (void)co_await kit::dormir(10ms);
    const std::vector<std::uint8_t> paquete(1000, 3);
    EXPECT_TRUE(c.enviar_datagrama(paquete).ok());
    EXPECT_TRUE(c.enviar_datagrama(paquete).ok());
    auto vistos = co_await fin_rx.recibir();
    EXPECT_TRUE(!vistos.cancelada() && *vistos);
    if (vistos.cancelada() || !*vistos) co_return;
    EXPECT_EQ((**vistos).tras_un_paso, (**vistos).al_leer);
    // Y el ACK sale justo después.
    (void)co_await kit::dormir(1ms);
    EXPECT_GT(s.estadisticas().paquetes_enviados, (**vistos).al_leer);
  }(c, s, tx, rx, std::move(fin_tx), fin_rx));
}

}  // namespace
}  // namespace nexo::pruebas
