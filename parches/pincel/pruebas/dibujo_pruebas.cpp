/*
 * Draws small scenes into memory and checks the resulting pixels, first for the clip mask alone
 * and then for whole renderer passes. The passes share a fixture with one text engine, one
 * renderer, a 100 × 50 pixel map and a mask. A test restarts the layer stack, adds elements to the
 * current layer and draws with a list of damaged rectangles. Pixels outside the damage must keep
 * what they had, which some tests check by filling the map with a marker beforehand. The caches
 * live in the engine and the renderer, so they carry over from one pass to the next within a test.
 */
#include <gtest/gtest.h>

#include "comun.hpp"
#include "lib/renderizador.hpp"
#include "motor_prueba.hpp"

namespace pincel {
namespace {

namespace d = telar::dibujo;
using prueba::bgra;

TEST(Mascara, RectanguloSinSuavizado) {
  struct Caso {
    d::Rectangulo r;
    Caja caja;
  };
  // Un píxel entra cuando su centro cae dentro.
  for (const auto& c : std::vector<Caso>{{{1, 1, 2, 1}, {1, 1, 3, 2}},
                                         {{0.6f, 0, 1, 1}, {1, 0, 2, 1}},
                                         {{0.4f, 0, 1, 1}, {0, 0, 1, 1}},
                                         {{-5, -5, 100, 100}, {0, 0, 4, 3}},
                                         {{2, 1, 0.2f, 1}, {2, 1, 2, 2}}}) {
    // With x = 0.6 and width 1 the span is 0.6 to 1.6: the centre 0.5 stays out and 1.5 gets in,
    // so column 1 is covered. From 2 to 2.2 there is no centre at all and the box is empty, with
    // x0 equal to x1. The huge rectangle is cut to the 4 × 3 mask.
    MascaraRecorte m(4, 3);
    m.fijar(c.r);
    EXPECT_EQ(m.caja(), c.caja);
    // One byte per pixel, in rows of 4 with no padding, and either 0 or 255: no intermediate
    // coverage.
    const auto& b = m.bytes();
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(b[y * 4 + x], x >= c.caja.x0 && x < c.caja.x1 && y >= c.caja.y0 && y < c.caja.y1 ? 255 : 0);
  }
}

class Pasada : public ::testing::Test {
 protected:
  // Its alpha, 0x12, is lower than its colour components, which no premultiplied colour can be, so
  // it cannot be mistaken for something drawn.
  static constexpr std::uint32_t kMarca = 0x12345678;
  void marcar() { std::fill(pixeles.pixeles(), pixeles.pixeles() + 100 * 50, kMarca); }
  // The last argument of the pass is the background, opaque white: damaged pixels that no element
  // covers end up white.
  void dibujar(std::vector<d::Rectangulo> danos, float escala = 1) {
    r.dibujar(pixeles, mascara, escala, danos, {1, 1, 1, 1});
  }
  std::uint32_t en(int x, int y) { return pixeles.pixeles()[y * 100 + x]; }
  // Asks the stack again on every call, because opening or closing a layer changes which one is
  // current.
  d::CapaDibujo& capa() { return r.pila().actual(); }

  // Declared before the renderer, whose constructor takes it: members are built in this order and
  // destroyed in the reverse one.
  prueba::MotorPrueba motor;
  Renderizador r{{}, 16, motor};
  MapaPixeles pixeles = MapaPixeles::nuevo(100, 50, "prueba");
  MascaraRecorte mascara{100, 50};
};

TEST_F(Pasada, SinDanosNoDibujaPeroRecortaLasCaches) {
  r.pila().reiniciar({0, 0, 100, 50});
  d::TextoCapa::Cacheado t;
  t.contenido = "Hola";
  t.limites = {0, 0, 100, 20};
  t.recorte = {0, 0, 100, 50};
  t.color = {0, 0, 0, 1};
  capa().textos.push_back({d::ElementoCapa<d::TextoCapa>::Vivo{{t}}});
  dibujar({{0, 0, 100, 50}});
  EXPECT_EQ(motor.entradas_cache_texto, 1u);
  marcar();
  // An empty damage list leaves the pixels alone but still closes the pass for the text cache, so
  // the entry left by the previous pass is dropped.
  dibujar({});
  EXPECT_EQ(motor.entradas_cache_texto, 0u);  // nada se marcó
  EXPECT_EQ(en(0, 0), kMarca);
}

TEST_F(Pasada, DanosQueSeSolapanDanLoMismoQueUno) {
  r.pila().reiniciar({0, 0, 100, 50});
  d::Sombra s{{0, 0, 0, 0.5f}, {2, 2}, 4};
  // The fill and the shadow are translucent on purpose: painted twice, they would come out darker
  // where the damages overlap.
  capa().cuadros.push_back(prueba::cuadro({10, 10, 60, 20}, {0.2f, 0.4f, 0.8f, 0.7f}, 6, 1, {0, 0, 0, 1}, s));
  dibujar({{0, 0, 100, 50}});
  std::vector<std::uint32_t> uno(pixeles.pixeles(), pixeles.pixeles() + 100 * 50);
  // Together they cover the whole map and share columns 30 to 59. The first result was copied
  // above because this pass overwrites the same map.
  dibujar({{0, 0, 60, 50}, {30, 0, 70, 50}});
  // Lo mismo salvo el redondeo del suavizado de cairo, que con recorte y sin
  // él puede diferir en una unidad en algún píxel del borde.
  int mayor = 0;
  for (int i = 0; i < 100 * 50; ++i)
    for (int k = 0; k < 32; k += 8)
      mayor = std::max(mayor, std::abs(int(uno[i] >> k & 0xFF) - int(pixeles.pixeles()[i] >> k & 0xFF)));
  EXPECT_LE(mayor, 1);
}

TEST_F(Pasada, CapaCortadaPorElDano) {
  r.pila().reiniciar({0, 0, 100, 50});
  capa().cuadros.push_back(prueba::cuadro({0, 0, 100, 50}, {1, 0, 0, 1}));
  marcar();
  // Medio píxel: se corta sin suavizado, por los centros de los píxeles.
  dibujar({{10.5f, 0, 20, 50}});
  EXPECT_EQ(en(9, 5), kMarca);
  EXPECT_EQ(en(10, 5), bgra(0, 0, 255, 255));
  EXPECT_EQ(en(29, 5), bgra(0, 0, 255, 255));
  EXPECT_EQ(en(30, 5), kMarca);
  // Una capa que no toca el daño no se dibuja.
  r.pila().abrir_capa({80, 0, 20, 50});
  capa().cuadros.push_back(prueba::cuadro({80, 0, 20, 50}, {0, 0, 1, 1}));
  r.pila().cerrar_capa();
  marcar();
  dibujar({{0, 0, 50, 50}});
  EXPECT_EQ(en(85, 5), kMarca);
}

TEST_F(Pasada, PrimitivaVivaSoloLaLimitaLaCapa) {
  // The root layer is 50 wide while the path and the damage reach 100, so whatever cuts the green
  // at column 50 can only be the layer.
  r.pila().reiniciar({0, 0, 50, 50});
  d::ConstructorRuta c;
  c.mover({0, 0});
  c.linea({100, 0});
  c.linea({100, 50});
  c.linea({0, 50});
  c.cerrar();
  d::Pintura p;
  p.sombreador = d::Color{0, 1, 0, 1};
  capa().primitivas.push_back({d::ElementoCapa<d::Primitiva>::Vivo{{d::Primitiva::Relleno{*std::move(c).terminar(), p}}}});
  marcar();
  dibujar({{0, 0, 100, 50}});
  EXPECT_EQ(en(49, 5), bgra(0, 255, 0, 255));
  EXPECT_EQ(en(50, 5), bgra(255, 255, 255, 255));  // fuera de la capa: fondo
}

TEST_F(Pasada, AlineacionDeTextosCacheados) {
  // Draws the text with x as its anchor and returns a copy of the pixels, since the next scene
  // reuses the map.
  auto escena = [&](d::AlineacionH h, float x) {
    r.pila().reiniciar({0, 0, 100, 50});
    d::TextoCapa::Cacheado t;
    t.contenido = "Il";
    t.limites = {x, 10, 40, 20};
    t.alineacion_h = h;
    t.recorte = {0, 0, 100, 50};
    t.color = {0, 0, 0, 1};
    capa().textos.push_back({d::ElementoCapa<d::TextoCapa>::Vivo{{t}}});
    dibujar({{0, 0, 100, 50}});
    return std::vector<std::uint32_t>(pixeles.pixeles(), pixeles.pixeles() + 100 * 50);
  };
  // The anchor is the left edge, the centre or the right edge of the text, depending on the
  // alignment. A text centred on 60 must therefore match, pixel by pixel, one that starts at 60 -
  // w / 2, and a right-aligned one the text that starts at 60 - w.
  const float w = motor.ancho(motor.maquetar("Il", 16, 16 * 1.3f));
  ASSERT_GT(w, 5);
  const auto izquierda = escena(d::AlineacionH::Izquierda, 60 - w / 2);
  EXPECT_EQ(escena(d::AlineacionH::Centro, 60), izquierda);
  const auto derecha = escena(d::AlineacionH::Izquierda, 60 - w);
  EXPECT_EQ(escena(d::AlineacionH::Derecha, 60), derecha);
  EXPECT_NE(izquierda, derecha);
}

TEST_F(Pasada, IconosYMapas) {
  const std::string doc = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24"><rect width="24" height="24" fill="#000"/></svg>)";
  d::ImagenCapa::Vectorial v;
  v.svg = {1, {std::make_shared<const std::vector<std::uint8_t>>(doc.begin(), doc.end())}};
  v.limites = {2, 2, 24, 24};
  r.pila().reiniciar({0, 0, 100, 50});
  capa().imagenes.push_back({v});
  v.limites = {40, 2, 0.5f, 24};  // su ancho en píxeles se trunca a 0: no se dibuja
  capa().imagenes.push_back({v});
  d::ImagenCapa::Mapa m;
  m.limites = {60, 0, 40, 50};
  capa().imagenes.push_back({m});
  MapaPixeles grande = MapaPixeles::nuevo(150, 75, "prueba");
  MascaraRecorte mg(150, 75);
  // At scale 1.5 the 100 × 50 scene fills the 150 × 75 map. The icon, from 2 to 26, covers pixels
  // 3 to 38, and 39 is already background. The narrow icon would start at pixel 60 and the map at
  // 90, hence the samples at 61 and 120.
  r.dibujar(grande, mg, 1.5f, std::vector<d::Rectangulo>{{0, 0, 100, 50}}, {1, 1, 1, 1});
  ASSERT_EQ(r.svg().rasters(), 1u);  // 24 × 24 a escala 1,5: 36 × 36
  // Looks the raster up by document, no colour and size in pixels: the pass must have stored it
  // under exactly that key.
  EXPECT_TRUE(r.svg().dibujar_cacheado(v.svg, std::nullopt, 36, 36));
  EXPECT_EQ(grande.pixeles()[3 * 150 + 3], bgra(0, 0, 0, 255));
  EXPECT_EQ(grande.pixeles()[3 * 150 + 38], bgra(0, 0, 0, 255));
  EXPECT_EQ(grande.pixeles()[3 * 150 + 39], bgra(255, 255, 255, 255));
  EXPECT_EQ(grande.pixeles()[3 * 150 + 61], bgra(255, 255, 255, 255));
  EXPECT_EQ(grande.pixeles()[10 * 150 + 120], bgra(255, 255, 255, 255));  // el mapa no se dibuja
}

TEST(PasadaMuerte, DanoNoFinito) {
  prueba::MotorPrueba motor;
  Renderizador r{{}, 16, motor};
  MapaPixeles p = MapaPixeles::nuevo(10, 10, "prueba");
  MascaraRecorte m(10, 10);
  const float inf = std::numeric_limits<float>::infinity();
  // The statement runs in a child process, so the renderer is still usable for the second case.
  // Infinite and negative widths stop with the same message.
  EXPECT_DEATH(r.dibujar(p, m, 1, std::vector<d::Rectangulo>{{0, 0, inf, 1}}, {1, 1, 1, 1}), "Create damage rectangle");
  EXPECT_DEATH(r.dibujar(p, m, 1, std::vector<d::Rectangulo>{{0, 0, -1, 1}}, {1, 1, 1, 1}), "Create damage rectangle");
}

}  // namespace
}  // namespace pincel
