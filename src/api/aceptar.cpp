#include "api/aceptar.hpp"

#include <optional>
#include <utility>

#include "api/administrador.hpp"
#include "api/conexion.hpp"
#include "api/limites.hpp"
#include "kit/plazo.hpp"
#include "registro/capas.hpp"

namespace tavro::api {

namespace {
void avisar(const Error& error) { TAVRO_AVISO("tavro::api", "API: " + error.externo().texto); }
}  // namespace

kit::Tarea<void> aceptar(windows::TuberiaServidor escucha, std::string nombre, Plazas plazas,
                         kit::Emisor<PeticionLocal> cola) {
  const auto ejecutor = co_await asio::this_coro::executor;
  // Un cliente ya conectado a la instancia que escucha, si la siguiente no se
  // pudo crear: la próxima vuelta lo atiende sin volver a esperar.
  std::optional<Hecho> conectado;
  for (;;) {
    if (!conectado) conectado = co_await escucha.esperar_cliente();
    auto siguiente = windows::crear_tuberia_servidor(ejecutor, nombre, false);
    if (!siguiente.ok()) {
      avisar(siguiente.error());
      if (!conectado->ok()) conectado.reset();
      (void)co_await kit::dormir(PAUSA_TRAS_UN_FALLO);
      continue;
    }
    windows::TuberiaServidor conexion = std::exchange(escucha, std::move(siguiente).valor());
    const Hecho llegado = *std::exchange(conectado, std::nullopt);
    if (!llegado.ok()) {
      { windows::TuberiaServidor cerrada = std::move(conexion); }
      avisar(llegado.error());
      (void)co_await kit::dormir(PAUSA_TRAS_UN_FALLO);
      continue;
    }
    const auto cuenta = cuenta_del_cliente(conexion);
    if (!cuenta.ok()) {
      TAVRO_DEPURAR("tavro::api", "API: " + cuenta.error().texto());
      continue;
    }
    auto plaza = plazas.intentar_tomar(cuenta->sid, cuenta->administrador);
    // Sin plaza: el cliente ve la conexión cerrada sin respuesta, y nada se anota.
    if (!plaza) continue;
    kit::lanzar(ejecutor, atender_conexion(std::move(conexion), std::move(*plaza), cola));
  }
}

}  // namespace tavro::api
