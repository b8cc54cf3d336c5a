/*
 * Checks how laid-out text becomes pixels: the rounding of positions to quarters of a pixel, the
 * cache of coloured glyphs, its periodic trimming and the choice of lines to draw. The fixture
 * shares an engine, the FreeType fonts, a cache and a pixel map. Its helper lays a text out and
 * draws it through the cache, which keeps filling up during a test, so the expected counts depend
 * on the order of the calls. The last test asks for glyphs directly from a damaged font, a
 * nonexistent one and a good one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "motor_prueba.hpp"
#include "text/glifos.hpp"

namespace pincel {
namespace {

namespace d = telar::dibujo;

TEST(Glifos, CuartosDePixel) {
  struct Caso {
    float v;
    PosicionGlifo esperado;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The result is a whole pixel plus a quarter from 0 to 3, rounded to the nearest: 0.125 already
  // goes up to quarter 1, and 0.875 to the next pixel. Negatives keep the quarter positive, so
  // -0.2 is near -0.25, that is, -1 plus 3 quarters. NaN gives zero and values out of range stop
  // at the limits of the integer.
  std::vector<Caso> casos = {
      {0, {0, 0}},       {0.1f, {0, 0}},     {0.125f, {0, 1}},  {0.3f, {0, 1}},    {0.5f, {0, 2}},
      {0.7f, {0, 3}},    {0.875f, {1, 0}},   {0.99f, {1, 0}},   {10.25f, {10, 1}}, {-0.1f, {0, 0}},
      {-0.2f, {-1, 3}},  {-0.5f, {-1, 2}},   {-0.8f, {-1, 1}},  {-0.9f, {-1, 0}},  {-3.25f, {-4, 3}},
      {nan, {0, 0}},     {1e10f, {std::numeric_limits<std::int32_t>::max(), 0}},
      {-1e10f, {std::numeric_limits<std::int32_t>::min(), 0}},
  };
  for (const auto& c : casos) EXPECT_EQ(en_cuartos(c.v), c.esperado) << c.v;
}

class Glifos2 : public ::testing::Test {
 protected:
  // Neither the cache nor the pixel map is cleared between calls.
  void dibujar(const std::string& texto, float x, float y, d::Color color, float escala = 1) {
    auto b = motor.maquetar(texto, 16, 20);
    dibujar_glifos(cache, b, x, y, color, pixeles, Mascara::ninguna(), d::Transformacion::escala(escala, escala),
                   {motor, fuentes});
  }
  // Counts the pixels that are not completely zero, the state of a map nobody has drawn on.
  std::size_t tinta() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < 200 * 60; ++i) n += pixeles.pixeles()[i] != 0;
    return n;
  }
  prueba::MotorPrueba motor;
  FuentesFreeType fuentes;
  CacheGlifos cache;
  MapaPixeles pixeles = MapaPixeles::nuevo(200, 60, "prueba");
};

TEST_F(Glifos2, ColoresBinesYEspacios) {
  struct Caso {
    const char* nombre;
    std::string texto;
    float x, y;
    d::Color color;
    std::size_t entradas;  // acumuladas
  };
  // An entry is told apart by its glyph, its colour without alpha and its horizontal quarter.
  // Alpha and the vertical fraction add none, so fading or scrolling a text reuses what is stored.
  std::vector<Caso> casos = {
      {"tres letras distintas", "abc", 10, 10, {0, 0, 0, 1}, 3},
      {"un espacio no se guarda", "a c", 10, 10, {0, 0, 0, 1}, 3},
      {"mismo color con otro alfa: las mismas", "abc", 10, 10, {0, 0, 0, 0.4f}, 3},
      {"otro color: otras tres", "abc", 10, 10, {1, 0, 0, 1}, 6},
      {"una fracción vertical: las mismas", "abc", 10, 10.6f, {1, 0, 0, 1}, 6},
      {"un cuarto de píxel a la derecha: otro bin", "a", 10.25f, 10, {1, 0, 0, 1}, 7},
  };
  for (const auto& c : casos) {
    dibujar(c.texto, c.x, c.y, c.color);
    EXPECT_EQ(cache.entradas.size(), c.entradas) << c.nombre;
  }
  // Los glifos de la clave se guardan coloreados y premultiplicados: rojo en
  // el tercer byte.
  bool rojo_opaco = false;
  for (const auto& [clave, e] : cache.entradas)
    if (clave.color == std::array<std::uint8_t, 3>{255, 0, 0})
      for (std::uint32_t p : e.pixeles) rojo_opaco |= p == 0xFFFF0000u;
  EXPECT_TRUE(rojo_opaco);
  EXPECT_GT(tinta(), 0u);
}

TEST_F(Glifos2, SoloEspacios) {
  dibujar("   ", 10, 10, {0, 0, 0, 1});
  EXPECT_TRUE(cache.entradas.empty());
  // Glyphs without an image are not noted as used either, so the set of used keys does not grow
  // with spaces.
  EXPECT_TRUE(cache.usados.empty());
  EXPECT_EQ(tinta(), 0u);
}

TEST_F(Glifos2, RecorteCada302Pasadas) {
  dibujar("ab", 10, 10, {0, 0, 0, 1});
  cache.recortar();  // pasada 1: aún no recorta
  EXPECT_EQ(cache.entradas.size(), 2u);
  // These 300 calls bring the counter to 301, one short of the trim. Drawing "a" again on the way
  // must not make the "b" disappear early.
  for (int i = 2; i <= 301; ++i) {
    if (i == 2) dibujar("a", 10, 10, {0, 0, 0, 1});
    cache.recortar();
  }
  EXPECT_EQ(cache.entradas.size(), 2u);
  EXPECT_EQ(cache.contador, 301u);
  // La siguiente recorta: todo se usó desde el último recorte (que no hubo).
  cache.recortar();
  EXPECT_EQ(cache.contador, 0u);
  EXPECT_EQ(cache.entradas.size(), 2u);
  // Trimming empties the set of used keys, so the next interval starts counting from nothing.
  EXPECT_TRUE(cache.usados.empty());
  // Ahora solo se usa "a": tras otras 302 pasadas la "b" se va.
  dibujar("a", 10, 10, {0, 0, 0, 1});
  for (int i = 0; i < 302; ++i) cache.recortar();
  EXPECT_EQ(cache.entradas.size(), 1u);
}

TEST_F(Glifos2, LineasDesplazadasYLimiteDeAlto) {
  // Tres líneas de 20: con un desplazamiento de 45 las dos primeras quedan
  // enteras por encima; con un límite de 10 solo se dibuja la primera.
  auto b = motor.maquetar("a\nb\nc", 16, 20);
  // The lines span 0 to 20, 20 to 40 and 40 to 60. Moved up by 45, the third one runs from -5 to
  // 15: partly visible, so it is still drawn.
  b.desplazamiento = 45;
  dibujar_glifos(cache, b, 0, 0, {0, 0, 0, 1}, pixeles, Mascara::ninguna(), {}, {motor, fuentes});
  ASSERT_EQ(cache.entradas.size(), 1u);
  EXPECT_EQ(cache.entradas.begin()->first.glifo, b.lineas[2].maquetacion[0].glifos[0].id);

  CacheGlifos otra;
  auto c = motor.maquetar("a\nb\nc", 16, 20);
  // The limit is compared with where a line starts: the first one is drawn although it is 20 high,
  // and the second, at 20, is already past it.
  c.alto_maximo = 10;
  dibujar_glifos(otra, c, 0, 0, {0, 0, 0, 1}, pixeles, Mascara::ninguna(), {}, {motor, fuentes});
  ASSERT_EQ(otra.entradas.size(), 1u);
  EXPECT_EQ(otra.entradas.begin()->first.glifo, c.lineas[0].maquetacion[0].glifos[0].id);

  // Una línea aún sin maquetar termina el recorrido.
  CacheGlifos tercera;
  auto e = motor.maquetar("a\nb", 16, 20);
  // The "b" is laid out but comes after the pending line, so it is not drawn either and the cache
  // stays empty.
  e.lineas[0].maquetada = false;
  dibujar_glifos(tercera, e, 0, 0, {0, 0, 0, 1}, pixeles, Mascara::ninguna(), {}, {motor, fuentes});
  EXPECT_TRUE(tercera.entradas.empty());
}

TEST_F(Glifos2, EscalaYColorPropio) {
  auto b = motor.maquetar("a", 16, 20);
  // A glyph with a colour of its own ignores the text's: red is asked for below and the key has to
  // hold green. Its alpha is left out of the key and applied when compositing.
  b.lineas[0].maquetacion[0].glifos[0].color = std::array<std::uint8_t, 4>{0, 255, 0, 128};
  dibujar_glifos(cache, b, 0, 0, {1, 0, 0, 1}, pixeles, Mascara::ninguna(), d::Transformacion::escala(2, 2),
                 {motor, fuentes});
  ASSERT_EQ(cache.entradas.size(), 1u);
  const ClaveGlifo& k = cache.entradas.begin()->first;
  EXPECT_EQ(k.tamano(), 32.0f);  // tamaño por la escala
  EXPECT_EQ(k.color, (std::array<std::uint8_t, 3>{0, 255, 0}));
  // Opacidad 128/255: ningún píxel compuesto llega a opaco.
  for (std::size_t i = 0; i < 200 * 60; ++i) EXPECT_LT(pixeles.pixeles()[i] >> 24, 130u);
}

TEST(GlifosFuentes, FuenteDanadaNoDibuja) {
  prueba::MotorPrueba motor;
  const std::uint8_t basura[] = {0, 1, 2, 3, 4, 5, 6, 7};
  // The eight bytes are not a font, but the engine takes them as number 2. The failure shows up
  // when a glyph is rasterized, as a false result, and does not prevent using font 0 afterwards.
  motor.cargar_fuente(basura);
  FuentesFreeType fuentes;
  EXPECT_FALSE(fuentes.rasterizar(motor, {{2, 0}}, 36, 16, 0, 0));
  EXPECT_FALSE(fuentes.rasterizar(motor, {{9, 0}}, 36, 16, 0, 0));  // no existe
  EXPECT_TRUE(fuentes.rasterizar(motor, {{0, 0}}, 36, 16, 0, 0));
}

}  // namespace
}  // namespace pincel
