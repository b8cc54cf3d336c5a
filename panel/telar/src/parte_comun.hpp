#pragma once
// Lo que comparten dos rectángulos (la vista de un área de desplazamiento y
// lo que hay dentro, la ventana y un control).

#include <algorithm>

#include "telar/base.hpp"

namespace telar {

// Sin nada en común, ancho y alto 0.
inline Rectangulo parte_comun(const Rectangulo& a, const Rectangulo& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.ancho, b.x + b.ancho), y1 = std::min(a.y + a.alto, b.y + b.alto);
  if (!(x1 > x0 && y1 > y0)) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace telar
