/*
 * Creates the pipe, then sets up a queue sized by PLAZAS_DE_LA_COLA: the accepting task takes the
 * sending end and the caller gets the receiving one. Pipe creation comes first, so a failure
 * returns before any queue or task exists. The accepting task runs on the executor of the
 * coroutine that awaits this.
 */
#include "api/servidor.hpp"

#include <fmt/format.h>

#include <utility>

#include "api/aceptar.hpp"
#include "api/limites.hpp"
#include "api/plazas.hpp"
#include "kit/cola.hpp"
#include "registro/capas.hpp"
#include "tavro_windows/tuberia.hpp"

namespace tavro::api {

kit::Tarea<std::optional<ColaDePeticiones>> abrir(const Configuracion& configuracion) {
  const auto ejecutor = co_await asio::this_coro::executor;
  const std::string nombre = configuracion.api;
  // La primera instancia falla si otro servidor vivo ya tiene el nombre.
  auto primera = windows::crear_tuberia_servidor(ejecutor, nombre, true);
  if (!primera.ok()) {
    // The cause is moved out of primera, which must not be read again on this path.
    const Error error = std::move(primera).error().contexto(
        fmt::format("no se pudo abrir la API en {} (¿ya hay un servicio de Tavro?)", nombre));
    TAVRO_AVISO("tavro::tunel::monitor", "sin API local («tavro estado» no funcionará): " + error.texto());
    co_return std::nullopt;
  }
  auto [emisor, receptor] = kit::cola<PeticionLocal>(PLAZAS_DE_LA_COLA);
  kit::lanzar(ejecutor, aceptar(std::move(primera).valor(), nombre,
                                Plazas(CONEXIONES_A_LA_VEZ, CONEXIONES_POR_CUENTA, RESERVADAS_A_ADMINISTRADORES),
                                std::move(emisor)));
  co_return std::move(receptor);
}

}  // namespace tavro::api
