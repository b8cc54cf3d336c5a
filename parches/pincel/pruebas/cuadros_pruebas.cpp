#include <gtest/gtest.h>

#include "comun.hpp"
#include "engine/cuadros.hpp"

namespace pincel {
namespace {

namespace d = telar::dibujo;

d::Cuadro con(d::Rectangulo r, float radio, float borde) {
  d::Cuadro c;
  c.limites = r;
  c.borde = {{0, 0, 0, 1}, borde, {radio, radio, radio, radio}};
  return c;
}

TEST(Cuadros, RadiosYAnchosLimitados) {
  // Radios de 20 en un cuadro de 30 × 30 quedan en 15; un borde de 40, en 15.
  d::Cuadro c = con({0, 0, 30, 30}, 20, 40);
  EXPECT_EQ(radios_de_relleno(c), (std::array<float, 4>{15, 15, 15, 15}));
  auto b = borde_trazado(c);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->ancho, 15);
  EXPECT_FALSE(borde_trazado(con({0, 0, 30, 30}, 0, 0)));
  EXPECT_FALSE(borde_trazado(con({0, 0, 30, 30}, 0, -1)));
}

TEST(Cuadros, EsquinasDelBorde) {
  struct Caso {
    float radio, borde;
    bool enmascarar;
    float radio_trazo;
  };
  std::vector<Caso> casos = {
      {0.4f, 1, true, 0},    // más cerrada que medio borde: se recorta con la forma
      {0, 1, false, 0},      // esquina en ángulo: un trazo sin más
      {0.6f, 1, false, 0.1f},
      {12, 1, false, 11.5f},
  };
  for (const auto& c : casos) {
    auto b = borde_trazado(con({0, 0, 100, 50}, c.radio, c.borde));
    ASSERT_TRUE(b) << c.radio;
    EXPECT_EQ(b->enmascarar_esquinas, c.enmascarar) << c.radio;
    EXPECT_NEAR(b->radios[0], c.radio_trazo, 1e-6) << c.radio;
  }
}

TEST(Cuadros, Tarjeta) {
  // Radio 12, borde 1, sombra desplazada (0, 12) con difuminado 32 a escala 1.
  d::Cuadro c = con({100, 200, 300, 80}, 12, 1);
  c.sombra = {{0, 0, 0, 0.3f}, {0, 12}, 32};
  EXPECT_EQ(caja_de_sombra(c, 1), (CajaSombra{100 - 32, 200 - 20, 300 + 64, 80 + 64}));
  EXPECT_EQ(caja_de_sombra(c, 2), (CajaSombra{136, 360, 728, 288}));
  auto b = borde_trazado(c);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->rect, (d::Rectangulo{100.5f, 200.5f, 299, 79}));
  EXPECT_EQ(b->radios, (std::array<float, 4>{11.5f, 11.5f, 11.5f, 11.5f}));
  // Una sombra transparente no tiene imagen; una que empieza antes del
  // origen se calcula desde la columna y la fila 0.
  c.sombra.color.a = 0;
  EXPECT_FALSE(caja_de_sombra(c, 1));
  d::Cuadro borde_izq = con({5, 5, 20, 20}, 0, 0);
  borde_izq.sombra = {{0, 0, 0, 1}, {0, 0}, 10};
  EXPECT_EQ(caja_de_sombra(borde_izq, 1), (CajaSombra{0, 0, 40, 40}));
}

class CuadrosPixeles : public ::testing::Test {
 protected:
  MapaPixeles pixeles = MapaPixeles::nuevo(100, 100, "prueba");
  MascaraRecorte mascara{100, 100};
  std::uint32_t en(int x, int y) { return pixeles.pixeles()[y * 100 + x]; }
};

TEST_F(CuadrosPixeles, SombraQueEntraEnElRecorte) {
  // El cuadro queda fuera del recorte, su sombra entra: se dibuja a través de
  // la máscara y no pasa del recorte.
  d::Cuadro c = con({0, 0, 20, 20}, 0, 0);
  c.sombra = {{0, 0, 0, 1}, {30, 0}, 0};
  const d::Rectangulo recorte{25, 0, 50, 50};
  mascara.fijar(recorte);
  dibujar_cuadro(c, d::Fondo::de_color({1, 0, 0, 1}), pixeles, mascara, recorte, 1);
  EXPECT_EQ(en(35, 10), prueba::bgra(0, 0, 0, 255));  // sombra
  EXPECT_EQ(en(10, 10), 0u);                           // el relleno está fuera del recorte
  EXPECT_EQ(en(20, 10), 0u);

  // Con la sombra transparente solo cuenta su propio rectángulo: nada.
  std::fill(pixeles.pixeles(), pixeles.pixeles() + 100 * 100, 0);
  c.sombra.color.a = 0;
  dibujar_cuadro(c, d::Fondo::de_color({1, 0, 0, 1}), pixeles, mascara, recorte, 1);
  EXPECT_EQ(en(35, 10), 0u);
}

TEST_F(CuadrosPixeles, RellenoYBorde) {
  const d::Rectangulo recorte{0, 0, 100, 100};
  mascara.fijar(recorte);
  dibujar_cuadro(con({10, 10, 40, 40}, 0, 2), d::Fondo::de_color({1, 0, 0, 1}), pixeles, mascara, recorte, 1);
  EXPECT_EQ(en(30, 30), prueba::bgra(0, 0, 255, 255));  // relleno rojo
  EXPECT_EQ(en(10, 30), prueba::bgra(0, 0, 0, 255));    // borde negro, por dentro del cuadro
  EXPECT_EQ(en(11, 30), prueba::bgra(0, 0, 0, 255));
  EXPECT_EQ(en(12, 30), prueba::bgra(0, 0, 255, 255));
  EXPECT_EQ(en(9, 30), 0u);
}

}  // namespace
}  // namespace pincel
