// La consulta del esquema de color como una tarea más: corre en el grupo de
// hilos, así que su lectura (que puede esperar al portal) no para la ventana.
#include "telar/aplicacion.hpp"
#include "telar/esquema_sistema.hpp"

namespace telar {

Tarea consultar_esquema_sistema(std::function<Mensaje(EsquemaColor)> a_mensaje, OrigenEsquema origen) {
  return Tarea::ejecutar([a = std::move(a_mensaje), o = std::move(origen)]() {
    return std::vector<Mensaje>{a(leer_esquema_sistema(o))};
  });
}

}  // namespace telar
