/*
 * Shuts a network process down in growing steps and lets go of its process and Job handles only
 * once the waiting is over.
 */
#include "windows/sandbox/proceso_red.hpp"

#include "kit/plazo.hpp"

namespace tavro::sandbox {

kit::Tarea<void> ProcesoRed::terminar(ProcesoRed proceso) {
  co_await terminar(std::move(proceso), PLAZO_PARA_TERMINAR);
}

kit::Tarea<void> ProcesoRed::terminar(ProcesoRed proceso, std::chrono::seconds plazo) {
  proceso.canal_.cerrar();
  auto fin = co_await kit::con_plazo(plazo, proceso.salida_.esperar());
  if (!fin) {
    // If ending the Job fails, it does not wait again.
    if (proceso.trabajo_.terminar(1).ok()) (void)co_await proceso.salida_.esperar();
  }
  proceso.proceso_.cerrar();
  proceso.trabajo_.cerrar();
}

}  // namespace tavro::sandbox
