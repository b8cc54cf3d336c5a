#pragma once
// Operaciones de rectángulos que comparten los daños y la pasada de dibujo.

#include <algorithm>
#include <cmath>
#include <optional>

#include "telar/dibujo/geometria.hpp"

namespace pincel {

using telar::dibujo::Rectangulo;

// La intersección solo existe cuando su ancho y su alto son mayores que 0.
inline std::optional<Rectangulo> interseccion(const Rectangulo& a, const Rectangulo& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.ancho, b.x + b.ancho), y1 = std::min(a.y + a.alto, b.y + b.alto);
  if (!(x1 - x0 > 0) || !(y1 - y0 > 0)) return std::nullopt;
  return Rectangulo{x0, y0, x1 - x0, y1 - y0};
}

// El menor rectángulo que contiene a los dos.
inline Rectangulo union_de(const Rectangulo& a, const Rectangulo& b) {
  float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  float x1 = std::max(a.x + a.ancho, b.x + b.ancho), y1 = std::max(a.y + a.alto, b.y + b.alto);
  return {x0, y0, x1 - x0, y1 - y0};
}

inline float area(const Rectangulo& r) { return r.ancho * r.alto; }

inline Rectangulo crecer(const Rectangulo& r, float d) {
  return {r.x - d, r.y - d, r.ancho + 2 * d, r.alto + 2 * d};
}

inline Rectangulo escalar(const Rectangulo& r, float s) {
  return {r.x * s, r.y * s, r.ancho * s, r.alto * s};
}

// Solape estricto: el mayor borde izquierdo queda antes del menor derecho, y
// lo mismo arriba y abajo.
inline bool solapan(const Rectangulo& a, const Rectangulo& b) {
  return std::max(a.x, b.x) < std::min(a.x + a.ancho, b.x + b.ancho) &&
         std::max(a.y, b.y) < std::min(a.y + a.alto, b.y + b.alto);
}

inline bool dentro(const Rectangulo& r, const Rectangulo& recorte) {
  return r.x >= recorte.x && r.y >= recorte.y && r.x + r.ancho <= recorte.x + recorte.ancho &&
         r.y + r.alto <= recorte.y + recorte.alto;
}

}  // namespace pincel
