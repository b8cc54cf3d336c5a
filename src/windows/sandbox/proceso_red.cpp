#include "windows/sandbox/proceso_red.hpp"

#include "kit/plazo.hpp"

namespace tavro::sandbox {

kit::Tarea<void> ProcesoRed::terminar(ProcesoRed proceso) {
  proceso.canal_.cerrar();
  auto fin = co_await kit::con_plazo(PLAZO_PARA_TERMINAR, proceso.salida_.esperar());
  if (!fin) {
    if (proceso.trabajo_.terminar(1).ok()) (void)co_await proceso.salida_.esperar();
  }
  proceso.proceso_.cerrar();
  proceso.trabajo_.cerrar();
}

}  // namespace tavro::sandbox
