#pragma once
// `sandbox::lanzar`: arranca el proceso de red para el bucle de supervisión
// del servicio y para `invitar` y `unirse`. Valida el `Inicio` antes de crear
// nada y sigue con los pasos del aislamiento (windows/sandbox).

#include <optional>

#include "kit/asio.hpp"
#include "proto/interno.hpp"
#include "tavro/resultado.hpp"
#include "tavro_windows/handle.hpp"
#include "windows/sandbox/lanzamiento.hpp"
#include "windows/sandbox/proceso_red.hpp"

namespace tavro::sandbox {

// Se queda con el `Inicio` (su llave se borra en todo camino) y con el
// extremo de cliente de la tubería de paquetes (el bucle de supervisión
// siempre lo da; `invitar` y `unirse`, no), que se cierra en todo camino.
kit::Tarea<Resultado<ProcesoRed>> lanzar(proto::Inicio inicio, std::optional<windows::Handle> tuberia_de_paquetes,
                                         OpcionesDeLanzamiento opciones = {});

}  // namespace tavro::sandbox
