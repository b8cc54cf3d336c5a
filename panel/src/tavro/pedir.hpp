#pragma once
// El cliente del servicio del panel: el estado (cada 3 s y al arrancar) y el
// ping de un miembro, por la API local. El trabajo bloqueante de la tubería
// va en un hilo corto "tavro-panel"; la tarea espera su resultado con el
// plazo que elige quien llama, y el runtime nunca se bloquea.

#include <chrono>

#include "kit/asio.hpp"
#include "proto/api.hpp"
#include "tavro/cliente_servicio.hpp"

namespace panel::tavro {

inline constexpr std::chrono::seconds PLAZO_ESTADO{5};
inline constexpr std::chrono::seconds PLAZO_PING{15};

inline constexpr const char* SERVICIO_PARADO = "El servicio de Tavro no está en marcha.";
inline constexpr const char* SERVICIO_CALLADO = "El servicio no responde.";

// Una petición entera con el plazo `limite` desde la llamada. La respuesta
// vuelve con su campo `error` intacto: lo que signifique lo decide quien llama.
// Los fallos son SERVICIO_PARADO, SERVICIO_CALLADO o el error de configuración.
kit::Tarea<ResultadoPanel<proto::RespuestaApi>> pedir(proto::PeticionApi peticion, std::chrono::nanoseconds limite,
                                                      ClienteServicio cliente);

}  // namespace panel::tavro
