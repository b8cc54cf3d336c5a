// Las dos paletas del panel, los tonos cambiados por grises con un texto que
// se lee sobre ellos, y el color de los iconos de las secciones.
#include <gtest/gtest.h>

#include "panel/tema.hpp"

namespace panel {
namespace {

using telar::color_hex;

// Channels are floats, so they are compared with a small tolerance, while opacity must be exactly
// 1. The last argument names the colour in the failure message, since many calls share these
// lines.
void igual(telar::Color a, std::uint32_t b, const char* que) {
  const telar::Color c = color_hex(b);
  EXPECT_NEAR(a.r, c.r, 1e-4) << que;
  EXPECT_NEAR(a.g, c.g, 1e-4) << que;
  EXPECT_NEAR(a.b, c.b, 1e-4) << que;
  EXPECT_EQ(a.a, 1.0f) << que;
}

TEST(TemaDelPanel, Paletas) {
  struct Caso {
    bool oscuro;
    const char* nombre;
    // Only primario has the same value in both palettes; the other five change with the theme.
    std::uint32_t fondo, texto, primario, exito, aviso, peligro;
  };
  const Caso casos[] = {
      {false, "Tavro", 0xF7F7F7, 0x202124, 0x2F7A4E, 0x2E6B4A, 0x8A6100, 0xA8322D},
      {true, "Tavro oscuro", 0x1C1C1E, 0xE8E8EA, 0x2F7A4E, 0x4FAE78, 0xD9A23A, 0xC4453F},
  };
  for (const auto& c : casos) {
    const telar::Tema t = tema(c.oscuro);
    EXPECT_EQ(t.nombre, c.nombre);
    igual(t.paleta.fondo, c.fondo, "fondo");
    igual(t.paleta.texto, c.texto, "texto");
    igual(t.paleta.primario, c.primario, "primario");
    igual(t.paleta.exito, c.exito, "éxito");
    igual(t.paleta.aviso, c.aviso, "aviso");
    igual(t.paleta.peligro, c.peligro, "peligro");
    EXPECT_EQ(t.extendida.oscuro, c.oscuro);
  }
}

TEST(TemaDelPanel, TonosCambiados) {
  struct Caso {
    bool oscuro;
    // The position is the only link between a grey and its tone, so this order must match the
    // array tonos below: seven for the background, then three for the secondary.
    std::uint32_t grises[10];
  };
  const Caso casos[] = {
      {false, {0xF2F2F2, 0xECECEC, 0xE4E4E4, 0xD9D9D9, 0xCCCCCC, 0xB0B0B0, 0x8A8A8A, 0x9A9A9A, 0xB5B5B5, 0x7A7A7A}},
      {true, {0x232325, 0x2A2A2C, 0x333336, 0x3C3C3F, 0x4A4A4D, 0x5E5E62, 0x8A8A8E, 0x8A8A8E, 0x6E6E72, 0xA1A1A6}},
  };
  for (const auto& c : casos) {
    const telar::Tema t = tema(c.oscuro);
    const auto& e = t.extendida;
    const telar::Tono tonos[10] = {e.fondo.mas_debil_aun, e.fondo.mas_debil, e.fondo.debil,  e.fondo.neutro,
                                   e.fondo.fuerte,        e.fondo.mas_fuerte, e.fondo.mas_fuerte_aun,
                                   e.secundario.base,     e.secundario.debil, e.secundario.fuerte};
    for (int i = 0; i < 10; ++i) {
      igual(tonos[i].color, c.grises[i], "gris");
      // El texto elegido se lee sobre su gris.
      EXPECT_GE(telar::contraste(tonos[i].color, tonos[i].texto), 4.5f) << i;
    }
    // Lo derivado sigue derivado: la base del fondo es el fondo de la paleta.
    const telar::Tema derivado = telar::Tema::personalizado("x", t.paleta);
    igual(e.fondo.base.color, c.oscuro ? 0x1C1C1E : 0xF7F7F7, "base");
    // A theme derived from the same palette must give exactly these colours, which shows that
    // replacing the greys left the other families alone. Its name plays no part in the comparison.
    EXPECT_EQ(e.primario.debil.color, derivado.extendida.primario.debil.color);
    EXPECT_EQ(e.peligro.fuerte.color, derivado.extendida.peligro.fuerte.color);
  }
}

TEST(TemaDelPanel, IconosDeSecciones) {
  igual(color_icono_seccion(true, tema(false)), 0x202124, "mostrada, claro");
  igual(color_icono_seccion(true, tema(true)), 0xE8E8EA, "mostrada, oscuro");
  igual(color_icono_seccion(false, tema(false)), 0x5F6368, "otra, claro");
  igual(color_icono_seccion(false, tema(true)), 0xA1A1A6, "otra, oscuro");
  // El ratón encima no cambia nada.
  const auto estilo = estilo_icono_seccion(false);
  // The style may return no colour, so this is checked before dereferencing. The theme arrives
  // with each call, which lets one style object serve both themes below.
  ASSERT_TRUE(estilo(tema(true), true));
  igual(*estilo(tema(true), true), 0xA1A1A6, "encima");
  igual(*estilo(tema(false), false), 0x5F6368, "fuera");
}

}  // namespace
}  // namespace panel
