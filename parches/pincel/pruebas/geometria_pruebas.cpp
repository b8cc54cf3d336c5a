/*
 * Checks the outlines built for rectangles with four corner radii, and the conversion of circular
 * arcs into cubic curves. Paths are compared by their sequence of verbs and, where the shape
 * matters, by their points. Straight points are compared exactly and the ends of arcs with a small
 * tolerance, because those are calculated. The last test covers sizes that are not finite, which
 * end the process.
 */
#include <gtest/gtest.h>

#include "engine/geometria.hpp"

namespace pincel {
namespace {

namespace d = telar::dibujo;
using V = d::Verbo;

TEST(Geometria, FormaDeLaRuta) {
  struct Caso {
    const char* nombre;
    Rectangulo r;
    std::array<float, 4> radios;
    std::vector<V> verbos;
  };
  const std::vector<V> rectangulo{V::Mover, V::Linea, V::Linea, V::Linea, V::Cerrar};
  const std::vector<V> circulo{V::Mover, V::Cubica, V::Cubica, V::Cubica, V::Cubica, V::Cerrar};
  // Los lados verticales miden 0: sus líneas se omiten.
  const std::vector<V> redondeado{V::Mover, V::Linea, V::Cubica, V::Cubica, V::Linea, V::Cubica, V::Cubica};
  std::vector<Caso> casos = {
      {"radios 0: rectángulo cerrado", {0, 0, 10, 10}, {0, 0, 0, 0}, rectangulo},
      {"−0 cuenta como 0", {0, 0, 10, 10}, {-0.0f, 0, 0, 0}, rectangulo},
      {"40 × 40 con radios 20: círculo", {0, 0, 40, 40}, {20, 20, 20, 20}, circulo},
      {"40 × 30 con radios 15: redondeado, no círculo", {0, 0, 40, 30}, {15, 15, 15, 15}, redondeado},
  };
  for (const auto& c : casos) EXPECT_EQ(trazo_redondeado(c.r, c.radios).verbos(), c.verbos) << c.nombre;
}

TEST(Geometria, EsquinasAlternas) {
  // The radii go clockwise from the top left, so here the top left and bottom right corners are
  // round. A corner of radius 0 adds no curve, just the end point of its line.
  Ruta r = trazo_redondeado({0, 0, 100, 40}, {8, 0, 8, 0});
  EXPECT_EQ(r.verbos(), (std::vector<V>{V::Mover, V::Linea, V::Linea, V::Cubica, V::Linea, V::Linea, V::Cubica}));
  const auto& p = r.puntos();
  // One point for the move and for each line, three for each curve: 5 + 2 × 3 = 11. Indices 5 and
  // 10 are therefore the ends of the two curves, (92, 40) and (8, 0).
  ASSERT_EQ(p.size(), 11u);
  EXPECT_EQ(p[0], (d::Punto{8, 0}));
  EXPECT_EQ(p[1], (d::Punto{100, 0}));
  EXPECT_EQ(p[2], (d::Punto{100, 32}));
  EXPECT_NEAR(p[5].x, 92, 1e-4);
  EXPECT_NEAR(p[5].y, 40, 1e-4);
  EXPECT_EQ(p[6], (d::Punto{0, 40}));
  EXPECT_EQ(p[7], (d::Punto{0, 8}));
  EXPECT_NEAR(p[10].x, 8, 1e-4);
  EXPECT_NEAR(p[10].y, 0, 1e-4);
}

TEST(Geometria, CubicaDeUnaEsquinaDeRadio6) {
  ConstructorRuta c;
  c.mover({94, 0});
  // The builder is moved to the start of the arc first, as the curve continues from its current
  // point. The control points lie on the tangents at both ends: (97.3137, 0) and (100, 2.6863).
  arco_a_cubicas(c, {94, 0}, {100, 6}, 6);
  Ruta r = *std::move(c).terminar();
  ASSERT_EQ(r.verbos(), (std::vector<V>{V::Mover, V::Cubica}));
  const auto& p = r.puntos();
  const float brazo = 3.3137f;  // 0,5523 × 6
  EXPECT_NEAR(p[1].x, 94 + brazo, 1e-3);
  EXPECT_NEAR(p[1].y, 0, 1e-4);
  EXPECT_NEAR(p[2].x, 100, 1e-4);
  EXPECT_NEAR(p[2].y, 6 - brazo, 1e-3);
  EXPECT_NEAR(p[3].x, 100, 1e-4);
  EXPECT_NEAR(p[3].y, 6, 1e-4);
}

TEST(Geometria, ArcosDegenerados) {
  struct Caso {
    const char* nombre;
    d::Punto desde, hasta;
    float radio;
    std::vector<V> verbos;
  };
  // Between (0, 0) and (10, 0) the smallest possible radius is 5, so a radius of 1 grows to that
  // and the arc is half a turn, two curves. The last two cases are both quarter turns: the number
  // of curves also depends on the radius. Coinciding points still produce a line, of length zero.
  std::vector<Caso> casos = {
      {"radio 0,00001: recta (la esquina se corta en diagonal)", {0, 0}, {5, 5}, 0.00001f, {V::Mover, V::Linea}},
      {"mismo punto: recta", {3, 3}, {3, 3}, 4, {V::Mover, V::Linea}},
      // Radio demasiado corto para unir los puntos: se agranda, media vuelta.
      {"radio corregido", {0, 0}, {10, 0}, 1, {V::Mover, V::Cubica, V::Cubica}},
      {"radio grande: sigue siendo una cúbica por cuarto", {0, 0}, {300, 300}, 300, {V::Mover, V::Cubica}},
      {"radio enorme: más de una", {0, 0}, {1000, 1000}, 1000, {V::Mover, V::Cubica, V::Cubica}},
  };
  for (const auto& c : casos) {
    ConstructorRuta b;
    b.mover(c.desde);
    arco_a_cubicas(b, c.desde, c.hasta, c.radio);
    Ruta r = *std::move(b).terminar();
    EXPECT_EQ(r.verbos(), c.verbos) << c.nombre;
    // Whatever the number of curves or the correction of the radius, the path must end at the
    // requested point, or the next side would start out of place.
    EXPECT_NEAR(r.puntos().back().x, c.hasta.x, 1e-3) << c.nombre;
    EXPECT_NEAR(r.puntos().back().y, c.hasta.y, 1e-3) << c.nombre;
  }
}

TEST(GeometriaMuerte, RutaNoFinita) {
  const float inf = std::numeric_limits<float>::infinity();
  // With all radii at 0 the rectangle takes the straight branch, and with any other the rounded
  // one; the different messages show which of the two stopped.
  EXPECT_DEATH(trazo_redondeado({0, 0, inf, 10}, {0, 0, 0, 0}), "Build quad rectangle");
  EXPECT_DEATH(trazo_redondeado({0, 0, inf, 10}, {1, 1, 1, 1}), "Build rounded rectangle path");
}

}  // namespace
}  // namespace pincel
