/*
 * Turns theme colors into what the rasterizer paints with: checked colors in blue, green, red,
 * alpha order, gradients with explicit end points, and finished shadow pixels. A color component
 * outside 0 to 1 ends the program, while gradient positions and shadow strength are clamped
 * instead. The shadow is computed pixel by pixel from the distance to a rounded box, without
 * blurring an image.
 */
#include "engine/colores.hpp"

#include <algorithm>
#include <cmath>

#include "lib/fallo.hpp"
#include "lib/numeros.hpp"

namespace pincel {

namespace {

bool en_rango(float c) { return c >= 0 && c <= 1; }  // falso con NaN

std::optional<ColorRaster> a_raster(const Color& c) {
  for (float v : {c.b, c.g, c.r, c.a})
    if (!en_rango(v)) return std::nullopt;
  return ColorRaster{{c.b, c.g, c.r, c.a}};
}

float limitar01(float v) {
  if (!(v > 0)) return 0;  // también NaN
  return v > 1 ? 1 : v;
}

// Rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
std::uint32_t a_byte(float c) {
  return static_cast<std::uint32_t>(std::min(std::max(c * 255 + 0.5f, 0.0f), 255.0f));
}

}  // namespace

ColorRaster convertir_color(const Color& c) {
  auto r = a_raster(c);
  if (!r) fallo_interno("Convert color");
  return *r;
}

DegradadoRaster crear_degradado(const DegradadoLineal& d, const Rectangulo& r) {
  const float phi = d.angulo - 1.5707964f;
  const Punto u{std::cos(phi), std::sin(phi)};
  // The larger projection, not the sum of both: an 80 × 36 box at 45° reaches 28.3 to each side of
  // its center, since 40 × 0.707 exceeds 18 × 0.707.
  const float alcance = std::max(std::fabs(u.x * r.ancho / 2), std::fabs(u.y * r.alto / 2));
  const Punto c{r.x + r.ancho / 2, r.y + r.alto / 2};
  DegradadoRaster g{{c.x - alcance * u.x, c.y - alcance * u.y}, {c.x + alcance * u.x, c.y + alcance * u.y}, {}};
  for (const auto& hueco : d.paradas) {
    if (!hueco) continue;
    auto color = a_raster(hueco->color);
    if (!color) fallo_interno("Create color");
    g.paradas.push_back({*color, limitar01(hueco->posicion)});
  }
  // With no stops at all the gradient becomes opaque black, so the list is never returned empty.
  if (g.paradas.empty()) g.paradas.push_back({ColorRaster{{0, 0, 0, 1}}, 0});
  return g;
}

std::optional<std::uint32_t> pixel_de_sombra(std::uint32_t x, std::uint32_t y, Punto p, Punto mitad, Punto des,
                                             float b, const Radios& radios, const Color& color) {
  const float hw = mitad.x, hh = mitad.y;
  if (!(hw > 0) || !std::isfinite(hw) || !(hh > 0) || !std::isfinite(hh)) return std::nullopt;
  // La esquina superior izquierda del píxel, no su centro.
  const float vx = static_cast<float>(x) - p.x - des.x - hw;
  // vx and vy are measured from the center of the displaced shadow; their signs pick the corner
  // whose radius applies.
  const float vy = static_cast<float>(y) - p.y - des.y - hh;
  float rho;
  if (vx > 0 && vy > 0) rho = radios.r[2];
  else if (vx > 0) rho = radios.r[1];
  else if (vy > 0) rho = radios.r[3];
  else rho = radios.r[0];
  const float qx = std::max(std::fabs(vx) - hw + rho, 0.0f);
  const float qy = std::max(std::fabs(vy) - hh + rho, 0.0f);
  // Zero anywhere inside the shape. With hw = 10, radius 4, vx = 12 and vy = 0, qx is 6 and the
  // distance 2.
  const float dist = std::max(std::sqrt(qx * qx + qy * qy) - rho, 0.0f);
  // Caída suave de −b a +b; con b = 0, 1 dentro y 0 fuera.
  const float t = limitar01((dist + b) / (2 * b));
  // With b = 4, distance 0 gives t = 0.5 and a factor of 0.5, and distance 4 gives 0. With b = 0
  // the inside divides 0 by 0, and limitar01 turns that NaN into 0, hence a factor of 1.
  const float factor = limitar01(1 - t * t * (3 - 2 * t));

  const ColorRaster c = convertir_color(color);
  const float alfa = limitar01(c.huecos[3] * factor);
  std::uint32_t bb = a_byte(c.huecos[0]), gg = a_byte(c.huecos[1]), rr = a_byte(c.huecos[2]);
  const std::uint32_t aa = a_byte(alfa);
  if (aa != 255) {
    bb = premultiplicar(bb, aa);
    gg = premultiplicar(gg, aa);
    rr = premultiplicar(rr, aa);
  }
  return bb | gg << 8 | rr << 16 | aa << 24;
}

}  // namespace pincel
