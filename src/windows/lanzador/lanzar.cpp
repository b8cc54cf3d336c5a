/*
 * Checks the start message before launching, keeps its relay URLs only when the mode is `propios`,
 * and moves everything on to `lanzar_validado`, which does the launch.
 */
#include "windows/lanzador/lanzar.hpp"

#include "inicio/inicio.hpp"

namespace tavro::sandbox {

kit::Tarea<Resultado<ProcesoRed>> lanzar(proto::Inicio inicio, std::optional<windows::Handle> tuberia_de_paquetes,
                                         OpcionesDeLanzamiento opciones) {
  std::vector<std::string> relays_propios;
  {
    auto validado = validar_inicio(inicio);
    if (!validado.ok()) {
      // On this path `inicio` never reaches `lanzar_validado`, so its secrets are wiped here.
      proto::borrar_secretos(inicio);
      co_return std::move(validado).error();
    }
    // Del inicio validado solo sirven los relays; el estado se suelta aquí.
    if (validado->configuracion.relay.tipo == ModoRelay::Tipo::propios)
      relays_propios = validado->configuracion.relay.urls;
  }
  co_return co_await lanzar_validado(std::move(inicio), std::move(relays_propios), std::move(tuberia_de_paquetes),
                                     std::move(opciones));
}

}  // namespace tavro::sandbox
