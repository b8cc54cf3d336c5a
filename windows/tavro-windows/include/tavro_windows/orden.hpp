#pragma once
// Ejecuta una orden del sistema (systemctl, resolvectl) sin intérprete: los
// argumentos van tal cual a execvp, así que ningún texto puede cambiar la orden.
// Solo existe en Linux (orden_linux.cpp); la usan también los motores de
// Linux de los módulos del programa.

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
