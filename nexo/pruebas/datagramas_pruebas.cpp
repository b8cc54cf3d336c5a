#include "comun.hpp"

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

}  // namespace
}  // namespace nexo::pruebas
