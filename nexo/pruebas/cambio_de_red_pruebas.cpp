// El endpoint ante los cambios de la red, con un vigilante cuyo estado pone
// la prueba: un cambio mayor renueva los sockets en sus puertos y la
// conexión saliente migra (validando el camino) sin otro handshake; uno
// menor no toca nada.

#include "comun.hpp"

namespace nexo::pruebas {
namespace {

using lindero::interfaces::State;
using lindero::netmon::Aviso;

struct Red {
  State estado;
  std::optional<kit::Emisor<Aviso>> avisos;
};

State estado(const char* ruta, std::vector<const char*> dirs) {
  State s;
  s.have_v4 = true;
  s.default_route_interface = ruta;
  for (const auto* d : dirs) s.local_addresses.regular.push_back(asio::ip::make_address(d));
  return s;
}

class CambioDeRed : public ConRuntime {
 protected:
  Ajustes con_vigilante() {
    auto a = ajustes();
    a.vigilar_red = true;
    a.crear_vigilante = [red = red_](const kit::Ejecutor& e) {
      return lindero::netmon::crear_con(
          e, [red] { return red->estado; },
          [red](const kit::Ejecutor&, kit::Emisor<Aviso> em)
              -> tavro::Resultado<std::unique_ptr<lindero::netmon::RegistroAvisos>> {
            red->avisos = std::move(em);
            return std::make_unique<lindero::netmon::RegistroAvisos>();
          });
    };
    return a;
  }
  // La red pasa a `nuevo` y el sistema lo avisa; pasado el rebote de sobra.
  void cambiar(State nuevo) {
    red_->estado = std::move(nuevo);
    ASSERT_EQ(red_->avisos->intentar_enviar(Aviso{}), kit::Envio::enviado);
    (void)rt_.bloquear(kit::dormir(1s));
  }
  std::shared_ptr<Red> red_ = [] {
    auto r = std::make_shared<Red>();
    r->estado = estado("eth0", {"127.0.0.1"});
    return r;
  }();
};

kit::Tarea<bool> ida_y_vuelta(Conexion de, Conexion a, std::uint8_t marca) {
  for (int intento = 0; intento < 50; ++intento) {
    if (!de.enviar_datagrama(std::vector<std::uint8_t>(100, marca)).ok()) co_return false;
    auto r = co_await kit::con_plazo(200ms, a.recibir_datagrama());
    if (r && r->ok() && (**r)[0] == marca) co_return true;
  }
  co_return false;
}

TEST_F(CambioDeRed, UnCambioMayorRenuevaLosSocketsYLaConexionMigraSinOtroHandshake) {
  auto cliente = abrir(con_vigilante());
  auto servidor = abrir(ajustes());
  const auto puertos = cliente.puertos();
  auto par = correr(conectar_par(cliente, servidor));
  ASSERT_TRUE(par.cliente.ok() && par.servidor.ok());
  Conexion c = *par.cliente, s = *par.servidor;
  ASSERT_TRUE(correr(ida_y_vuelta(c, s, 1)));

  // Menor: solo cambian las direcciones locales. Se publica, no se renueva nada.
  cambiar(estado("eth0", {"127.0.0.1", "10.0.0.8"}));
  EXPECT_EQ(cliente.estadisticas().cambios_de_red, 0u);
  EXPECT_EQ(cliente.estadisticas().renovaciones, 0u);

  // Mayor: la ruta por defecto pasa a otra interfaz y la dirección es otra.
  cambiar(estado("eth1", {"127.0.0.2"}));
  const auto e = cliente.estadisticas();
  EXPECT_EQ(e.cambios_de_red, 1u);
  EXPECT_EQ(e.renovaciones, puertos.size());
  EXPECT_EQ(e.migraciones, 1u);
  EXPECT_EQ(cliente.puertos(), puertos);
  EXPECT_FALSE(cliente.fallo());

  // La misma conexión sigue, en los dos sentidos, y nadie llamó otra vez.
  ASSERT_TRUE(correr(ida_y_vuelta(c, s, 2)));
  ASSERT_TRUE(correr(ida_y_vuelta(s, c, 3)));
  EXPECT_EQ(cliente.estadisticas().migraciones_validadas, 1u) << "el camino nuevo no se validó";
  EXPECT_FALSE(c.motivo_cierre());
  auto otra = correr(kit::con_plazo(500ms, servidor.aceptar()));
  EXPECT_TRUE(!otra || !*otra) << "el servidor vio otra conexión";
}

}  // namespace
}  // namespace nexo::pruebas
