/*
 * Checks which rectangles must be redrawn between two frames. danos_entre_marcos compares two
 * lists of layers, danos_de_capa compares one layer with its earlier self, and agrupar_danos cuts
 * the resulting rectangles to the window, sorts them and joins those that are close. The helpers
 * build the smallest elements that have known limits, and the tests put them in a previous and a
 * current layer. Changed elements usually give two rectangles, first the old area and then the new
 * one, because the old pixels have to be erased as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "engine/danos.hpp"

namespace pincel {
namespace {

namespace d = telar::dibujo;
using R = Rectangulo;

// The default grey differs from the red, green, black and white used below, so leaving the colour
// out on one side already counts as a change, as the case cut to the layer does.
d::CuadroConFondo cuadro(R r, d::Color fondo = {0.5f, 0.5f, 0.5f, 1}, d::Sombra sombra = {}) {
  d::Cuadro c;
  c.limites = r;
  c.sombra = sombra;
  return {c, d::Fondo::de_color(fondo)};
}

CapaDibujo capa(R limites) {
  CapaDibujo c;
  c.limites = limites;
  return c;
}

d::ElementoCapa<d::TextoCapa> vivo(d::TextoCapa t) { return {d::ElementoCapa<d::TextoCapa>::Vivo{std::move(t)}}; }

// The clip of 1000 × 1000 is larger than the limits used with it, so the expected damage is the
// text's own limits, uncut.
d::TextoCapa cacheado(std::string s, R limites) {
  d::TextoCapa::Cacheado t;
  t.contenido = std::move(s);
  t.limites = limites;
  t.recorte = {0, 0, 1000, 1000};
  return {t};
}

// A single diagonal is enough, since only the bounds matter here: {3, 4, 5, 6} runs from (3, 4) to
// (8, 10). The path must hold something before it is finished, because the result is dereferenced
// without a check.
d::Primitiva relleno(R r) {
  d::ConstructorRuta c;
  c.mover({r.x, r.y});
  c.linea({r.x + r.ancho, r.y + r.alto});
  return {d::Primitiva::Relleno{*std::move(c).terminar(), {}, {}}};
}

// Un cuadro de imagen como los que dejan los mismos controles dos veces.
std::vector<CapaDibujo> marco(std::shared_ptr<const std::vector<d::Primitiva>> lienzo,
                              std::shared_ptr<const d::ParrafoMaquetado> parrafo) {
  // The canvas and the paragraph come from the caller so that two frames can refer to the same
  // objects; everything else is built anew and has to compare equal by value.
  CapaDibujo base = capa({0, 0, 800, 600});
  base.cuadros.push_back(cuadro({10, 10, 100, 30}));
  base.textos.push_back(vivo(cacheado("Hola", {12, 12, 50, 20})));
  d::TextoCapa::Parrafo p;
  p.parrafo = parrafo;
  p.limites_minimos = parrafo->limites_minimos;
  p.posicion = {20, 100};
  p.recorte = {0, 0, 800, 600};
  base.textos.push_back(vivo({p}));
  base.primitivas.push_back({d::ElementoCapa<d::Primitiva>::Cacheado{lienzo, {0, 200, 100, 100}, {}}});
  d::ImagenCapa::Vectorial icono;
  icono.svg.id = 7;
  icono.limites = {300, 300, 24, 24};
  base.imagenes.push_back({icono});
  CapaDibujo encima = capa({100, 100, 200, 200});
  encima.cuadros.push_back(cuadro({110, 110, 50, 50}));
  return {base, encima};
}

TEST(Danos, MismosControlesSinTextoCrudoNoDanNada) {
  auto lienzo = std::make_shared<const std::vector<d::Primitiva>>(std::vector{relleno({0, 200, 50, 50})});
  auto parrafo = std::make_shared<d::ParrafoMaquetado>();
  parrafo->limites_minimos = {80, 20};
  // These frames hold no raw text, primitive groups or live primitives, which would count as
  // damage even when nothing changed. The caller's pointers keep the canvas and the paragraph
  // alive during the comparison.
  auto a = marco(lienzo, parrafo);
  auto b = marco(lienzo, parrafo);
  EXPECT_TRUE(danos_entre_marcos(a, b).empty());
}

TEST(Danos, ElementosQueSiempreOQueNuncaDanan) {
  struct Caso {
    const char* nombre;
    std::function<void(CapaDibujo&, CapaDibujo&)> preparar;
    std::vector<R> esperado;
  };
  // Both layers receive the same values, so the dead reference alone causes the damage. The
  // minimum limits are stored in the element too, which lets the area, position (5, 5) with size
  // 40 × 10, be worked out once the paragraph is gone.
  auto parrafo_muerto = [](CapaDibujo& a, CapaDibujo& b) {
    auto p = std::make_shared<d::ParrafoMaquetado>();
    d::TextoCapa::Parrafo t;
    t.parrafo = p;
    t.limites_minimos = {40, 10};
    t.posicion = {5, 5};
    t.recorte = {0, 0, 100, 100};
    a.textos.push_back(vivo({t}));
    p.reset();  // el conjunto de herramientas lo sustituyó: el texto cambió
    b.textos.push_back(vivo({t}));
  };
  // The clip is the only geometry given, and it is what comes back as damage, once for each layer.
  auto crudo = [](CapaDibujo& a, CapaDibujo& b) {
    auto buf = std::make_shared<d::BufferTexto>();
    d::TextoCapa::Crudo t;
    t.buffer = buf;
    t.recorte = {1, 2, 30, 40};
    a.textos.push_back(vivo({t}));
    b.textos.push_back(vivo({t}));
  };
  // The translation moves the primitives but not the clip: the second starts at x = 55 and is cut
  // at 60, leaving a width of 5. A clip moved along with them would end at 65 and leave 10.
  auto grupo = [](CapaDibujo& a, CapaDibujo& b) {
    d::ElementoCapa<d::Primitiva>::Grupo g{{relleno({0, 0, 10, 10}), relleno({50, 50, 100, 100})},
                                          {0, 0, 60, 60}, d::Transformacion::traslacion(5, 0)};
    a.primitivas.push_back({g});
    b.primitivas.push_back({g});
  };
  auto vivo_prim = [](CapaDibujo& a, CapaDibujo& b) {
    a.primitivas.push_back({d::ElementoCapa<d::Primitiva>::Vivo{relleno({3, 4, 5, 6})}});
    b.primitivas.push_back({d::ElementoCapa<d::Primitiva>::Vivo{relleno({3, 4, 5, 6})}});
  };
  auto cache_igual = [](CapaDibujo& a, CapaDibujo& b) {
    auto l = std::make_shared<const std::vector<d::Primitiva>>(std::vector{relleno({0, 0, 5, 5})});
    a.primitivas.push_back({d::ElementoCapa<d::Primitiva>::Cacheado{l, {0, 0, 5, 5}, {}}});
    b.primitivas.push_back({d::ElementoCapa<d::Primitiva>::Cacheado{l, {0, 0, 5, 5}, {}}});
  };
  // The second entry declares a width of 7 although its path is only 5 wide, which shows that the
  // damage comes from the entry's limits and not from its primitives.
  auto cache_otro = [](CapaDibujo& a, CapaDibujo& b) {
    auto l1 = std::make_shared<const std::vector<d::Primitiva>>(std::vector{relleno({0, 0, 5, 5})});
    auto l2 = std::make_shared<const std::vector<d::Primitiva>>(std::vector{relleno({0, 0, 5, 5})});
    a.primitivas.push_back({d::ElementoCapa<d::Primitiva>::Cacheado{l1, {0, 0, 5, 5}, {}}});
    b.primitivas.push_back({d::ElementoCapa<d::Primitiva>::Cacheado{l2, {0, 0, 7, 5}, {}}});
  };
  // Turned around (30, 25), the 40 × 10 image covers {25, 5, 10, 40}, and one more pixel on each
  // side gives {24, 4, 12, 42}.
  auto girada = [](CapaDibujo& a, CapaDibujo& b) {
    d::ImagenCapa::Vectorial v;
    v.limites = {10, 20, 40, 10};  // centro (30, 25)
    a.imagenes.push_back({v});
    v.rotacion = std::numbers::pi_v<float> / 2;
    b.imagenes.push_back({v});
  };
  auto cambia_texto = [](CapaDibujo& a, CapaDibujo& b) {
    a.textos.push_back(vivo(cacheado("uno", {10, 10, 40, 20})));
    b.textos.push_back(vivo(cacheado("dos", {10, 10, 40, 20})));
  };
  // The first text has an equal partner and gives nothing. The group has none, so it appears once,
  // with its text moved from x = 0 to x = 100.
  auto texto_de_mas = [](CapaDibujo& a, CapaDibujo& b) {
    a.textos.push_back(vivo(cacheado("uno", {10, 10, 40, 20})));
    b.textos.push_back(vivo(cacheado("uno", {10, 10, 40, 20})));
    d::ElementoCapa<d::TextoCapa>::Grupo g{{cacheado("x", {0, 0, 10, 10})}, {}, d::Transformacion::traslacion(100, 0)};
    b.textos.push_back({g});
  };
  std::vector<Caso> casos = {
      {"párrafo cuya referencia murió", parrafo_muerto, {{5, 5, 40, 10}, {5, 5, 40, 10}}},
      {"texto crudo: siempre", crudo, {{1, 2, 30, 40}, {1, 2, 30, 40}}},
      // La segunda primitiva del grupo, trasladada a (55, 50), se corta en 60.
      {"grupo de primitivas: siempre", grupo, {{5, 0, 10, 10}, {55, 50, 5, 10}, {5, 0, 10, 10}, {55, 50, 5, 10}}},
      {"primitiva viva: siempre", vivo_prim, {{3, 4, 5, 6}, {3, 4, 5, 6}}},
      {"lienzo de una caché que no cambió: nada", cache_igual, {}},
      {"lienzo de otra caché: los dos límites", cache_otro, {{0, 0, 5, 5}, {0, 0, 7, 5}}},
      // Girada 90°: ancho y alto cambiados alrededor del mismo centro, +1.
      {"imagen girada", girada, {{9, 19, 42, 12}, {24, 4, 12, 42}}},
      {"texto cacheado que cambia", cambia_texto, {{10, 10, 40, 20}, {10, 10, 40, 20}}},
      {"entrada de texto de más: por su transformación", texto_de_mas, {{100, 0, 10, 10}}},
  };
  // The limits of both layers are equal on purpose; if they differed, the elements would not be
  // compared at all.
  for (const auto& c : casos) {
    CapaDibujo a = capa({0, 0, 500, 500}), b = capa({0, 0, 500, 500});
    c.preparar(a, b);
    auto r = danos_de_capa(a, b);
    // Stops the test here on a different count, since the loop below indexes both lists.
    ASSERT_EQ(r.size(), c.esperado.size()) << c.nombre;
    for (std::size_t i = 0; i < r.size(); ++i) {
      EXPECT_NEAR(r[i].x, c.esperado[i].x, 1e-4) << c.nombre << " " << i;
      EXPECT_NEAR(r[i].y, c.esperado[i].y, 1e-4) << c.nombre << " " << i;
      EXPECT_NEAR(r[i].ancho, c.esperado[i].ancho, 1e-4) << c.nombre << " " << i;
      EXPECT_NEAR(r[i].alto, c.esperado[i].alto, 1e-4) << c.nombre << " " << i;
    }
  }
}

TEST(Danos, Cuadros) {
  // Offset and blur are the same as in the visible shadow, so the alpha of 0 is what leaves this
  // one out of the area.
  d::Sombra transparente{{0, 0, 0, 0}, {0, 4}, 8};
  d::Sombra visible{{0, 0, 0, 0.3f}, {0, 4}, 8};
  struct Caso {
    const char* nombre;
    d::CuadroConFondo previo, actual;
    std::vector<R> esperado;
  };
  std::vector<Caso> casos = {
      {"otro color de fondo: sus límites más 1, dos veces", cuadro({10, 10, 20, 20}, {1, 0, 0, 1}),
       cuadro({10, 10, 20, 20}, {0, 1, 0, 1}), {{9, 9, 22, 22}, {9, 9, 22, 22}}},
      {"cortado a la capa", cuadro({-5, 10, 20, 20}, {1, 0, 0, 1}), cuadro({-5, 10, 20, 20}),
       {{0, 9, 16, 22}, {0, 9, 16, 22}}},
      {"sombra transparente: solo el cuadro", cuadro({100, 100, 50, 20}, {1, 1, 1, 1}, transparente),
       cuadro({100, 100, 50, 20}, {0, 0, 0, 1}, transparente), {{99, 99, 52, 22}, {99, 99, 52, 22}}},
      // 8 a los lados, 4 arriba y 12 abajo, y luego 1 más por cada lado.
      {"sombra visible de difuminado 8 y desplazamiento (0, 4)",
       cuadro({100, 100, 50, 20}, {1, 1, 1, 1}, visible), cuadro({100, 100, 50, 20}, {0, 0, 0, 1}, visible),
       {{91, 95, 68, 38}, {91, 95, 68, 38}}},
      {"iguales: nada", cuadro({1, 2, 3, 4}), cuadro({1, 2, 3, 4}), {}},
  };
  // For the visible shadow, the top is 100 + 4 − 8 − 1 = 95 and the bottom 120 + 4 + 8 + 1 = 133,
  // hence a height of 38. In the cut case, x = −6 with width 22 becomes x = 0 with width 16.
  for (const auto& c : casos) {
    CapaDibujo a = capa({0, 0, 500, 500}), b = capa({0, 0, 500, 500});
    a.cuadros.push_back(c.previo);
    b.cuadros.push_back(c.actual);
    EXPECT_EQ(danos_de_capa(a, b), c.esperado) << c.nombre;
  }
}

TEST(Danos, LimitesDeCapaDistintosYCapasDeMas) {
  // Un área desplazable movida: sus límites viejos y nuevos, nada más.
  CapaDibujo a = capa({0, 0, 100, 300}), b = capa({0, -40, 100, 300});
  // The colours differ as well, yet no rectangle of 10 × 10 is expected: once the limits change,
  // both whole layers are damaged. The negative y is kept, as the cut to the window belongs to
  // agrupar_danos.
  a.cuadros.push_back(cuadro({0, 0, 10, 10}, {1, 0, 0, 1}));
  b.cuadros.push_back(cuadro({0, 0, 10, 10}, {0, 0, 1, 1}));
  EXPECT_EQ(danos_de_capa(a, b), (std::vector<R>{{0, 0, 100, 300}, {0, -40, 100, 300}}));

  // A layer found in only one frame gives its limits once, whether it appears or disappears.
  std::vector<CapaDibujo> uno{capa({0, 0, 800, 600})};
  std::vector<CapaDibujo> dos{capa({0, 0, 800, 600}), capa({200, 100, 300, 200})};
  EXPECT_EQ(danos_entre_marcos(uno, dos), (std::vector<R>{{200, 100, 300, 200}}));
  EXPECT_EQ(danos_entre_marcos(dos, uno), (std::vector<R>{{200, 100, 300, 200}}));
}

TEST(Danos, Agrupar) {
  const R ventana{0, 0, 1000, 1000};
  // NaN compares false in both directions, so a plain less-than is not a valid order for sorting;
  // the distance needs a comparison that puts it last.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Caso {
    const char* nombre;
    std::vector<R> entrada;
    std::vector<R> esperado;
  };
  // Joining depends on the wasted area, that is, the union minus both rectangles. The pair 500
  // apart would waste 700 × 100 − 20000 = 50000 and stays separate; for the nested one the waste
  // is negative, −25, and they join.
  std::vector<Caso> casos = {
      {"vacío", {}, {}},
      // Desperdicio 10 × 70 − 200 = 500.
      {"dos de 10 × 10 a 50 en una fila se unen", {{0, 0, 10, 10}, {60, 0, 10, 10}}, {{0, 0, 70, 10}}},
      {"dos de 100 × 100 a 500 quedan aparte", {{0, 0, 100, 100}, {600, 0, 100, 100}},
       {{0, 0, 100, 100}, {600, 0, 100, 100}}},
      {"ordenados por la distancia del centro al origen", {{600, 0, 100, 100}, {0, 0, 100, 100}},
       {{0, 0, 100, 100}, {600, 0, 100, 100}}},
      {"fuera de la ventana: descartado", {{1200, 0, 10, 10}}, {}},
      {"una línea fina que solo asoma 0,5: descartada", {{999.5f, 10, 30, 30}}, {}},
      {"cortado a la ventana", {{-10, -10, 30, 30}}, {{0, 0, 20, 20}}},
      {"un NaN se ordena al final y se descarta", {{nan, 0, 10, 10}, {5, 5, 10, 10}}, {{5, 5, 10, 10}}},
      {"uno dentro de otro", {{0, 0, 300, 300}, {10, 10, 5, 5}}, {{0, 0, 300, 300}}},
  };
  for (const auto& c : casos) EXPECT_EQ(agrupar_danos(c.entrada, ventana), c.esperado) << c.nombre;
}

}  // namespace
}  // namespace pincel
