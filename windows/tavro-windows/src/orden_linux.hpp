#pragma once
// Ejecuta una orden del sistema (systemctl, resolvectl) sin intérprete: los
// argumentos van tal cual a execvp, así que ningún texto puede cambiar la orden.

#include <string>
#include <vector>

#include "tavro/resultado.hpp"

namespace tavro::windows::interno {

struct SalidaDeOrden {
  int codigo = 0;      // el código de salida; -1 si terminó por una señal
  std::string salida;  // stdout y stderr juntos
};

Resultado<SalidaDeOrden> ejecutar_orden(const std::vector<std::string>& argv);

}  // namespace tavro::windows::interno
