// El cliente de la línea de órdenes contra el servidor de verdad, con el
// reloj del sistema: el runtime del servicio corre en su propio hilo, con un
// monitor de prueba, y `api::llamar` hace cada intercambio entero.

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <thread>

#include "api/cliente.hpp"
#include "api/pruebas/apoyo_linux.hpp"
#include "api/servidor.hpp"
#include "kit/runtime.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"

namespace tavro::api {
namespace {

using namespace std::chrono_literals;

class ServicioEnSuHilo : public ::testing::Test {
 protected:
  void SetUp() override {
    // El cliente solo se fía de un servidor de root.
    if (::geteuid() != 0) GTEST_SKIP() << "el cliente solo habla con un servicio de root";
    configuracion_ = Configuracion::con_directorio(carpeta_.ruta() / "datos");
    configuracion_.api = (carpeta_.ruta() / "api" / "tavro.sock").string();
    auto abierta = std::make_shared<std::promise<bool>>();
    auto lista = abierta->get_future();
    hilo_ = std::thread([this, abierta] {
      rt_.bloquear([](ServicioEnSuHilo* yo, std::shared_ptr<std::promise<bool>> aviso) -> kit::Tarea<void> {
        auto cola = co_await api::abrir(yo->configuracion_);
        aviso->set_value(cola.has_value());
        if (!cola) co_return;
        kit::lanzar(co_await asio::this_coro::executor,
                    apoyo::monitor_de_prueba(std::move(*cola), [yo](PeticionLocal p) {
                      std::lock_guard g(yo->candado_);
                      yo->vistas_.push_back(p.peticion);
                      p.responder.enviar(apoyo::respuesta_de_prueba(p));
                    }));
        // Hasta que la prueba acabe: la parada llega por la cola de parada.
        (void)co_await yo->parada_.recibir();
      }(this, abierta));
    });
    ASSERT_TRUE(lista.get());
  }
  void TearDown() override {
    if (!hilo_.joinable()) return;
    asio::post(rt_.ejecutor(), [this] { parar_ = {}; });
    hilo_.join();
  }

  std::vector<proto::PeticionApi> vistas() {
    std::lock_guard g(candado_);
    return vistas_;
  }

  tavro::pruebas::CarpetaTemporal carpeta_;
  Configuracion configuracion_;
  kit::Runtime rt_ = kit::crear_runtime().valor();
  std::pair<kit::Emisor<int>, kit::Receptor<int>> cola_de_parada_ = kit::cola<int>(1);
  kit::Emisor<int>& parar_ = cola_de_parada_.first;
  kit::Receptor<int>& parada_ = cola_de_parada_.second;
  std::mutex candado_;
  std::vector<proto::PeticionApi> vistas_;
  std::thread hilo_;
};

TEST_F(ServicioEnSuHilo, LasTresPeticionesDeLaLineaDeOrdenes) {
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
  const auto v = vistas();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_TRUE(v[0].peticion.es<proto::TipoPeticion::Estado>());
  ASSERT_TRUE(v[1].peticion.es<proto::TipoPeticion::Ping>());
  EXPECT_EQ(v[1].peticion.de<proto::TipoPeticion::Ping>(), proto::Bytes(equipo.begin(), equipo.end()));
  EXPECT_TRUE(v[2].peticion.es<proto::TipoPeticion::Recargar>());
}

TEST_F(ServicioEnSuHilo, LaPeticionVaciaLaContestaElServidor) {
  const auto r = llamar(configuracion_.api, proto::PeticionApi{});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "petición vacía");
  EXPECT_TRUE(vistas().empty());
}

}  // namespace
}  // namespace tavro::api
