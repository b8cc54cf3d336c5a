#pragma once
// El despachador: ejecuta una línea de órdenes ya analizada.

#include "proto/argumentos.hpp"
#include "tavro/resultado.hpp"

namespace tavro::ordenes {

// Cada índice de orden tiene su cuerpo; nada corre antes ni después de él.
Hecho ejecutar_orden(const proto::Argumentos& argumentos);

}  // namespace tavro::ordenes
