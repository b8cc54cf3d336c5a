#pragma once
// El arranque del panel antes de la ventana: la línea de órdenes, la
// configuración, el programa de consola y el icono.

#include <optional>
#include <string>

#include "panel/icono.hpp"
#include "tavro/cliente_servicio.hpp"

namespace panel {

struct Arranque {
  ClienteServicio cliente;
  std::optional<ImagenIcono> icono;  // decodificado y aceptado
};

// El programa de consola en la carpeta del ejecutable del panel.
std::string programa_junto_a(const std::optional<std::string>& ejecutable);

// Nada cuando el programa ya terminó su trabajo (la versión) con `estado`;
// el uso y una ruta que no se resuelve acaban el proceso aquí mismo (2 y 1).
std::optional<Arranque> preparar(int argc, char** argv, int& estado);

}  // namespace panel
