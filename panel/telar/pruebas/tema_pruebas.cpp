// El tema: contraste, la paleta extendida que se deriva y los tonos que un
// programa sustituye.
#include <gtest/gtest.h>

#include "telar/tema.hpp"

namespace telar {
namespace {

TEST(Tema, ContrasteYTextoLegible) {
  const Color blanco{1, 1, 1, 1}, negro{0, 0, 0, 1};
  EXPECT_NEAR(contraste(blanco, negro), 21.0f, 0.01f);
  EXPECT_NEAR(contraste(blanco, blanco), 1.0f, 0.001f);
  struct Caso {
    std::uint32_t fondo, preferido, esperado;
  };
  const Caso casos[] = {
      {0xFFFFFF, 0x202124, 0x202124},  // se lee: se queda
      {0x1C1C1E, 0xE8E8EA, 0xE8E8EA},
      {0x2F7A4E, 0x202124, 0xFFFFFF},  // verde oscuro: el blanco contrasta más
      {0xD9A23A, 0xE8E8EA, 0x000000},  // ámbar: el negro
  };
  for (const auto& c : casos) EXPECT_EQ(legible(color_hex(c.fondo), color_hex(c.preferido)), color_hex(c.esperado)) << std::hex << c.fondo;
}

TEST(Tema, CadaTonoTraeUnTextoQueSeLee) {
  for (const Tema& t : {Tema::claro(), Tema::oscuro()}) {
    const auto& x = t.extendida;
    const Tono tonos[] = {x.fondo.base,     x.fondo.mas_debil_aun, x.fondo.mas_debil, x.fondo.debil, x.fondo.neutro,
                          x.fondo.fuerte,   x.fondo.mas_fuerte,    x.fondo.mas_fuerte_aun, x.primario.base,
                          x.primario.debil, x.primario.fuerte,     x.secundario.base, x.exito.base, x.aviso.base,
                          x.peligro.base,   x.peligro.fuerte};
    for (const Tono& tn : tonos) {
      const float c = contraste(tn.color, tn.texto);
      const float mejor = std::max(contraste(tn.color, {1, 1, 1, 1}), contraste(tn.color, {0, 0, 0, 1}));
      EXPECT_TRUE(c >= 4.5f || c == mejor) << t.nombre << " contraste " << c;
    }
  }
  EXPECT_FALSE(Tema::claro().extendida.oscuro);
  EXPECT_TRUE(Tema::oscuro().extendida.oscuro);
}

// Una paleta propia con tonos sustituidos, sin casos especiales: el base de
// cada color es el de la paleta y los sustituidos quedan como se dieron.
TEST(Tema, PaletaPropiaConTonosSustituidos) {
  const Paleta p{color_hex(0xF7F7F7), color_hex(0x202124), color_hex(0x2F7A4E),
                 color_hex(0x2E6B4A), color_hex(0x8A6100), color_hex(0xA8322D)};
  const Tema t = Tema::personalizado("Propio", p, [](PaletaExtendida& e) {
    e.fondo.mas_debil_aun = tono_legible(color_hex(0xF2F2F2), e.fondo.base.texto);
    e.fondo.mas_fuerte_aun = tono_legible(color_hex(0x8A8A8A), e.fondo.base.texto);
    e.secundario.base = tono_legible(color_hex(0x9A9A9A), e.fondo.base.texto);
  });
  EXPECT_EQ(t.nombre, "Propio");
  EXPECT_EQ(t.extendida.fondo.base.color, p.fondo);
  EXPECT_EQ(t.extendida.fondo.base.texto, p.texto);
  EXPECT_EQ(t.extendida.primario.base.color, p.primario);
  EXPECT_EQ(t.extendida.peligro.base.color, p.peligro);
  EXPECT_EQ(t.extendida.fondo.mas_debil_aun.color, color_hex(0xF2F2F2));
  EXPECT_EQ(t.extendida.fondo.mas_fuerte_aun.color, color_hex(0x8A8A8A));
  EXPECT_EQ(t.extendida.secundario.base.color, color_hex(0x9A9A9A));
  // El resto sigue derivado: el débil del primario queda entre él y el fondo.
  EXPECT_GT(t.extendida.primario.debil.color.g, p.primario.g);
}

}  // namespace
}  // namespace telar
