/*
 * Checks how colours, gradients and shadow pixels are turned into the raster form, in which blue
 * comes first. convertir_color handles a single colour, crear_degradado resolves an angle and a
 * box into two end points plus a list of stops, and pixel_de_sombra works out one packed pixel at
 * a time. The tests share no state: each passes literal values and compares with results worked
 * out by hand. A colour component out of range must end the process, while a bad stop offset or an
 * unusable shadow size gives an ordinary result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "engine/colores.hpp"

namespace pincel {
namespace {

namespace d = telar::dibujo;

// Only slots 0 and 2 trade places; green, alpha and the values themselves stay as they were, so
// 0.4 of alpha does not scale the colours here.
TEST(Colores, ConvertirColorCambiaRojoYAzul) {
  EXPECT_EQ(convertir_color({1, 0, 0, 1}), (ColorRaster{{0, 0, 1, 1}}));
  EXPECT_EQ(convertir_color({0.1f, 0.2f, 0.3f, 0.4f}), (ColorRaster{{0.3f, 0.2f, 0.1f, 0.4f}}));
  EXPECT_EQ(convertir_color({-0.0f, 0, 0, 1}).huecos[2], 0.0f);  // −0 pasa
}

TEST(ColoresMuerte, ComponenteFueraDeRango) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each colour breaks a different channel: red above 1, green below 0, blue NaN and alpha
  // infinite. NaN compares false with both limits, so a check written as "below 0 or above 1"
  // would let it through.
  for (d::Color c : {d::Color{1.5f, 0, 0, 1}, d::Color{0, -0.1f, 0, 1}, d::Color{0, 0, nan, 1},
                     d::Color{0, 0, 0, std::numeric_limits<float>::infinity()}})
    EXPECT_DEATH(convertir_color(c), "Convert color");
  d::DegradadoLineal g;
  // The offset 0.5 is valid, so the red of 2 is what must stop the process, with a different
  // message from a plain conversion.
  g.paradas[3] = d::ParadaColor{0.5f, {2, 0, 0, 1}};
  EXPECT_DEATH(crear_degradado(g, {0, 0, 10, 10}), "Create color");
}

TEST(Colores, Degradados) {
  const float pi = std::numbers::pi_v<float>;
  struct Caso {
    const char* nombre;
    float angulo;
    d::Punto inicio, fin;
  };
  // In the 100 × 50 box the centre is (50, 25); angle 0 points up and the angle grows clockwise.
  std::vector<Caso> casos = {
      {"ángulo 0: del centro de abajo al de arriba", 0, {50, 50}, {50, 0}},
      {"π/2: del centro de la izquierda al de la derecha", pi / 2, {0, 25}, {100, 25}},
      {"π: de arriba abajo", pi, {50, 0}, {50, 50}},
  };
  for (const auto& c : casos) {
    d::DegradadoLineal g;
    g.angulo = c.angulo;
    auto r = crear_degradado(g, {0, 0, 100, 50});
    // A float cannot hold π exactly, hence the tolerance.
    EXPECT_NEAR(r.inicio.x, c.inicio.x, 1e-3) << c.nombre;
    EXPECT_NEAR(r.inicio.y, c.inicio.y, 1e-3) << c.nombre;
    EXPECT_NEAR(r.fin.x, c.fin.x, 1e-3) << c.nombre;
    EXPECT_NEAR(r.fin.y, c.fin.y, 1e-3) << c.nombre;
  }
}

TEST(Colores, ParadasDelDegradado) {
  d::DegradadoLineal vacio;
  auto r = crear_degradado(vacio, {0, 0, 10, 10});
  ASSERT_EQ(r.paradas.size(), 1u);  // sin paradas: negro opaco
  EXPECT_EQ(r.paradas[0], (ParadaRaster{ColorRaster{{0, 0, 0, 1}}, 0}));

  // Offsets are clamped to 0..1 and NaN becomes 0, so slots 2, 5 and 7 give 1, 0 and 0; the stops
  // are not sorted by offset.
  d::DegradadoLineal g;
  g.paradas[2] = d::ParadaColor{1.5f, {1, 0, 0, 1}};
  g.paradas[5] = d::ParadaColor{-0.2f, {0, 0, 1, 1}};
  g.paradas[7] = d::ParadaColor{std::numeric_limits<float>::quiet_NaN(), {0, 1, 0, 1}};
  r = crear_degradado(g, {0, 0, 10, 10});
  ASSERT_EQ(r.paradas.size(), 3u);  // los huecos vacíos se saltan, el orden es el de los huecos
  EXPECT_EQ(r.paradas[0], (ParadaRaster{ColorRaster{{0, 0, 1, 1}}, 1}));
  EXPECT_EQ(r.paradas[1], (ParadaRaster{ColorRaster{{1, 0, 0, 1}}, 0}));
  EXPECT_EQ(r.paradas[2], (ParadaRaster{ColorRaster{{0, 1, 0, 1}}, 0}));

  // A lone stop stays alone: no second one is made up to complete the gradient.
  d::DegradadoLineal una;
  una.paradas[0] = d::ParadaColor{0.3f, {0, 1, 0, 1}};
  EXPECT_EQ(crear_degradado(una, {0, 0, 10, 10}).paradas.size(), 1u);
}

TEST(Colores, PixelesDeSombra) {
  struct Caso {
    const char* nombre;
    std::uint32_t x, y;
    float difuminado;
    d::Color color;
    std::optional<std::uint32_t> esperado;
  };
  // Cuadro físico en (10, 10) de 20 × 20 (medio tamaño 10), sin radios.
  std::vector<Caso> casos = {
      // Factor 0,5 en el borde: trunc(0,15 × 255 + 0,5) = 38.
      {"borde de la caja con difuminado 32", 30, 20, 32, {0, 0, 0, 0.3f}, 38u << 24},
      {"dentro de la caja con difuminado: también 0,5", 20, 20, 32, {0, 0, 0, 0.3f}, 38u << 24},
      {"a la distancia del difuminado: nada", 62, 20, 32, {0, 0, 0, 0.3f}, 0u},
      // 255 × 128 / 255 = 128 en cada color.
      {"sin difuminado, dentro: factor 1", 15, 15, 0, {1, 1, 1, 0.5f}, 0x80808080u},
      {"sin difuminado, a un píxel fuera: 0", 31, 15, 0, {1, 1, 1, 0.5f}, 0u},
      {"opaco: los bytes quedan", 15, 15, 0, {1, 0.5f, 0, 1}, 0xFFFF8000u},
  };
  // Pixel (30, 20) is on the right edge, 10 + 20, and (62, 20) lies 32 further out, where a blur
  // of 32 has faded to 0.
  for (const auto& c : casos) {
    auto p = pixel_de_sombra(c.x, c.y, {10, 10}, {10, 10}, {0, 0}, c.difuminado, {}, c.color);
    EXPECT_EQ(p, c.esperado) << c.nombre;
  }
  // An unusable size gives nullopt, which is distinct from the 0 of a pixel the shadow does not
  // reach.
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(pixel_de_sombra(0, 0, {0, 0}, {0, 10}, {0, 0}, 1, {}, {0, 0, 0, 1}), std::nullopt);
  EXPECT_EQ(pixel_de_sombra(0, 0, {0, 0}, {inf, 10}, {0, 0}, 1, {}, {0, 0, 0, 1}), std::nullopt);
}

TEST(Colores, SombraSinDifuminadoNoTienePixelesParciales) {
  // Un cuadro redondeado: cada píxel es el color entero o nada.
  Radios radios{{6, 6, 6, 6}};
  // The sweep crosses the rounded corners, where a smoothed edge would show as an alpha between 0
  // and 0x80.
  for (std::uint32_t y = 0; y < 40; ++y)
    for (std::uint32_t x = 0; x < 40; ++x) {
      auto p = pixel_de_sombra(x, y, {5, 5}, {15, 15}, {0, 0}, 0, radios, {0, 0, 0, 0.5f});
      ASSERT_TRUE(p);
      EXPECT_TRUE(*p == 0 || *p == 0x80000000u) << x << "," << y;
    }
}

}  // namespace
}  // namespace pincel
