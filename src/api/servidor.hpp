#pragma once
// El servidor de la API local del servicio: una petición y una respuesta por
// conexión, en la tubería que nombra la configuración (un socket Unix en
// Linux). No compone respuestas: se las pide al monitor.

#include <optional>

#include "api/peticion_local.hpp"
#include "configuracion/configuracion.hpp"
#include "kit/asio.hpp"

namespace tavro::api {

// Abre la primera instancia y lanza la tarea que acepta en el runtime actual.
// Nada, tras un aviso, si no se pudo abrir: el servicio sigue sin API local.
kit::Tarea<std::optional<ColaDePeticiones>> abrir(const Configuracion& configuracion);

}  // namespace tavro::api
