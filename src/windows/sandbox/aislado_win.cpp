#include "windows/sandbox/mecanismos.hpp"

namespace tavro::sandbox {

// En Windows todo lo pone el lanzador antes de que el proceso corra.
Hecho cerrar_aislamiento() { return {}; }

std::string descripcion_del_aislamiento() {
  return "proceso de red aislado (AppContainer LPAC, Job sin hijos, sin win32k ni código dinámico)";
}

}  // namespace tavro::sandbox
