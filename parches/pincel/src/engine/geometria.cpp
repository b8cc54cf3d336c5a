/*
 * Builds the outline of a box as a path, choosing the simplest shape that fits its radii.
 * trazo_redondeado walks the box from the top left towards the right and down, joining straight
 * sides with corners that arco_a_cubicas appends to the same builder. Each curve starts where the
 * builder currently stands, so the order of calls is part of the shape.
 */
#include "engine/geometria.hpp"

#include <cmath>
#include <numbers>

#include "lib/fallo.hpp"

namespace pincel {

namespace {

// fallo_interno must not return here, since the next line dereferences the result.
Ruta terminar(ConstructorRuta&& c, const char* fallo) {
  auto r = std::move(c).terminar();
  if (!r) fallo_interno(fallo);
  return std::move(*r);
}

// Cuatro cuartos de cúbica: el óvalo inscrito en el cuadrado del círculo.
Ruta circulo(float cx, float cy, float r) {
  // The same arm length that arco_a_cubicas obtains for a quarter turn: 4/3 × tan(π/8) ≈ 0.5523 of
  // the radius.
  constexpr float k = 0.5522847498f;
  ConstructorRuta c;
  c.mover({cx + r, cy});
  c.cubica({cx + r, cy + r * k}, {cx + r * k, cy + r}, {cx, cy + r});
  c.cubica({cx - r * k, cy + r}, {cx - r, cy + r * k}, {cx - r, cy});
  c.cubica({cx - r, cy - r * k}, {cx - r * k, cy - r}, {cx, cy - r});
  c.cubica({cx + r * k, cy - r}, {cx + r, cy - r * k}, {cx + r, cy});
  c.cerrar();
  return terminar(std::move(c), "Build circle path");
}

// When two corners use up a whole side, as radii 10 and 10 on a height of 20, this avoids a
// zero-length segment. The comparison is exact, so a rounding difference still adds a tiny line.
void linea_salvo_igual(ConstructorRuta& c, Punto p) {
  auto u = c.ultimo_punto();
  if (u && u->x == p.x && u->y == p.y) return;
  c.linea(p);
}

}  // namespace

Ruta trazo_redondeado(const Rectangulo& r, const std::array<float, 4>& radios) {
  const float x = r.x, y = r.y, w = r.ancho, h = r.alto;
  const auto [tl, tr, br, bl] = radios;
  if (tl == 0 && tr == 0 && br == 0 && bl == 0) {
    ConstructorRuta c;
    c.mover({x, y});
    c.linea({x + w, y});
    c.linea({x + w, y + h});
    c.linea({x, y + h});
    c.cerrar();
    return terminar(std::move(c), "Build quad rectangle");
  }
  // Only a square whose four radii are half its side gets here, such as 40 × 40 with radius 20.
  if (tl == tr && tr == br && br == bl && tl == w / 2 && tl == h / 2) return circulo(x + w / 2, y + h / 2, tl);

  ConstructorRuta c;
  c.mover({x + tl, y});
  c.linea({x + w - tr, y});
  if (tr > 0) arco_a_cubicas(c, {x + w - tr, y}, {x + w, y + tr}, tr);
  linea_salvo_igual(c, {x + w, y + h - br});
  if (br > 0) arco_a_cubicas(c, {x + w, y + h - br}, {x + w - br, y + h}, br);
  linea_salvo_igual(c, {x + bl, y + h});
  if (bl > 0) arco_a_cubicas(c, {x + bl, y + h}, {x, y + h - bl}, bl);
  linea_salvo_igual(c, {x, y + tl});
  if (tl > 0) arco_a_cubicas(c, {x, y + tl}, {x + tl, y}, tl);
  // Sin verbo de cierre: la ruta acaba en su principio (o a un redondeo).
  return terminar(std::move(c), "Build rounded rectangle path");
}

void arco_a_cubicas(ConstructorRuta& c, Punto desde, Punto hasta, float radio) {
  if (std::fabs(radio) <= 1e-5f || (desde.x == hasta.x && desde.y == hasta.y)) {
    c.linea(hasta);
    return;
  }
  // Paso de los extremos al centro del arco, en doble precisión, con la
  // corrección del radio cuando no alcanza a unir los dos puntos.
  constexpr double dos_pi = 2 * std::numbers::pi;
  const double px = (double{desde.x} - hasta.x) / 2, py = (double{desde.y} - hasta.y) / 2;
  const double mx = (double{desde.x} + hasta.x) / 2, my = (double{desde.y} + hasta.y) / 2;
  double r = radio;
  const double lambda = (px * px + py * py) / (r * r);
  // Points too far apart for the radius enlarge it: 30 apart with radius 10 gives lambda = 2.25
  // and radius 15, with the centre halfway.
  if (lambda > 1) r *= std::sqrt(lambda);
  const double s = (r * py) * (r * py) + (r * px) * (r * px);
  // From (10, 0) to (20, 10) with radius 10, k is 1 and the centre (10, 10). After the correction
  // above the difference is about zero and may round negative; the absolute value prevents a NaN.
  const double k = std::sqrt(std::fabs((r * r * r * r - s) / s));
  const double cpx = k * py, cpy = -k * px;
  const double cx = cpx + mx, cy = cpy + my;
  const double t1 = std::atan2((py - cpy) / r, (px - cpx) / r);
  const double t2 = std::atan2((-py - cpy) / r, (-px - cpx) / r);
  double delta = std::fmod(t2 - t1, dos_pi);
  if (delta < 0) delta += dos_pi;

  // Tolerancia de 0,1 unidades lógicas: una esquina de cuarto de vuelta es
  // una sola cúbica hasta un radio de unas 367 unidades.
  const double n = std::ceil(std::max(std::pow(1.1163 * r / 0.1, 1.0 / 6), 3.999999) * std::fabs(delta) / dos_pi);
  // Written as a negation so that NaN also leaves without adding anything.
  if (!(n >= 1)) return;
  const double paso = delta / n;
  const double brazo = 4.0 / 3 * std::fabs(std::tan(paso / 4)) * (delta < 0 ? -1 : 1);
  auto e = [r](double t) { return std::pair{r * std::cos(t), r * std::sin(t)}; };
  double t = t1;
  auto [p0x, p0y] = e(t);
  for (int i = 0; i < static_cast<int>(n); ++i) {
    const double t2i = t + paso;
    // A quarter turn ahead of t lies the tangent direction, with the length of the radius, which
    // brazo then scales.
    auto [d1x, d1y] = e(t + std::numbers::pi / 2);
    auto [p3x, p3y] = e(t2i);
    auto [d2x, d2y] = e(t2i + std::numbers::pi / 2);
    const double p1x = p0x + brazo * d1x, p1y = p0y + brazo * d1y;
    const double p2x = p3x - brazo * d2x, p2y = p3y - brazo * d2y;
    c.cubica({static_cast<float>(cx + p1x), static_cast<float>(cy + p1y)},
             {static_cast<float>(cx + p2x), static_cast<float>(cy + p2y)},
             {static_cast<float>(cx + p3x), static_cast<float>(cy + p3y)});
    t = t2i;
    p0x = p3x;
    p0y = p3y;
  }
}

}  // namespace pincel
