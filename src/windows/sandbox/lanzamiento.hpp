#pragma once
// El lanzamiento del proceso de red con su `Inicio` ya validado: el mismo
// ejecutable con el único argumento `__red`, dentro de un aislamiento del que
// llega a la red y a sus tres tuberías heredadas y a poco más.

#include <optional>
#include <string>
#include <vector>

#include "kit/asio.hpp"
#include "proto/interno.hpp"
#include "tavro/resultado.hpp"
#include "tavro_windows/handle.hpp"
#include "windows/sandbox/proceso_red.hpp"

namespace tavro::sandbox {

struct OpcionesDeLanzamiento {
  // El ejecutable que se lanza; sin él, el que corre. Las pruebas lanzan uno suyo.
  std::optional<std::string> ejecutable;
};

// Los pasos desde la cuenta hasta el `Inicio` escrito en el canal. Se queda
// con el `Inicio` (su llave se borra en todo camino) y con el extremo de
// cliente de la tubería de paquetes, que se cierra en todo camino.
// `relays_propios`: las URL de la configuración validada cuando sus relays
// son los propios (para los puertos de salida).
kit::Tarea<Resultado<ProcesoRed>> lanzar_validado(proto::Inicio inicio, std::vector<std::string> relays_propios,
                                                  std::optional<windows::Handle> tuberia_de_paquetes,
                                                  OpcionesDeLanzamiento opciones = {});

}  // namespace tavro::sandbox
