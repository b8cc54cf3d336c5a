#pragma once
// Los búferes del sistema de un socket UDP. Grandes evitan pérdidas en las
// ráfagas, pero el sistema puede recortar lo pedido (Linux, a
// net.core.rmem_max y wmem_max); entonces se fuerza donde hay privilegio.

#include <cstddef>
#include <cstdint>

namespace nexo {

struct BuferSocket {
  std::size_t pedido = 0;
  std::size_t obtenido = 0;  // lo que el sistema dejó de verdad
  bool forzado = false;      // se pasó por encima del límite del sistema
};

BuferSocket pedir_bufer(std::intptr_t descriptor, bool recepcion, std::size_t bytes);

}  // namespace nexo
