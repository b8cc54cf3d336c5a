// El cliente de la línea de órdenes contra el servidor de verdad, con el
// reloj del sistema: `api::llamar` hace cada intercambio entero.

#include <gtest/gtest.h>
#include <unistd.h>

#include "api/cliente.hpp"
#include "api/pruebas/servicio_en_hilo.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"

namespace tavro::api {
namespace {

class ClienteYServidor : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "el cliente solo habla con un servicio de root";
    configuracion_ = Configuracion::con_directorio(carpeta_.ruta() / "datos");
    configuracion_.api = (carpeta_.ruta() / "api" / "tavro.sock").string();
    ASSERT_TRUE(servicio_.arrancar(configuracion_));
  }

  tavro::pruebas::CarpetaTemporal carpeta_;
  Configuracion configuracion_;
  apoyo::ServicioEnSuHilo servicio_;
};

TEST_F(ClienteYServidor, LasTresPeticionesDeLaLineaDeOrdenes) {
  const auto r = llamar(configuracion_.api, peticion_de_estado());
  ASSERT_TRUE(r.ok()) << r.error().texto();
  EXPECT_EQ(r->red, "casa");
  EXPECT_EQ(r->dominio, "admin");  // root es administrador

  const std::vector<std::uint8_t> equipo(32, 0xab);
  const auto p = llamar(configuracion_.api, peticion_de_ping(equipo));
  ASSERT_TRUE(p.ok()) << p.error().texto();
  EXPECT_EQ(p->red, "pong 32");

  const auto recargada = llamar(configuracion_.api, peticion_de_recarga());
  ASSERT_TRUE(recargada.ok()) << recargada.error().texto();

  // Lo que llegó al monitor es lo que se pidió, con los bytes del equipo.
  const auto v = servicio_.vistas();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_TRUE(v[0].peticion.es<proto::TipoPeticion::Estado>());
  ASSERT_TRUE(v[1].peticion.es<proto::TipoPeticion::Ping>());
  EXPECT_EQ(v[1].peticion.de<proto::TipoPeticion::Ping>(), proto::Bytes(equipo.begin(), equipo.end()));
  EXPECT_TRUE(v[2].peticion.es<proto::TipoPeticion::Recargar>());
}

TEST_F(ClienteYServidor, LaPeticionVaciaLaContestaElServidor) {
  const auto r = llamar(configuracion_.api, proto::PeticionApi{});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "petición vacía");
  EXPECT_TRUE(servicio_.vistas().empty());
}

}  // namespace
}  // namespace tavro::api
