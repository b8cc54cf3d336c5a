/*
 * Builds the panel's light and dark telar themes and colours the section icons. One flag picks
 * both the six-colour palette and the matching grey table, and a callback then writes those greys
 * over the theme's backgrounds and secondary tones. The icon functions take their colours from the
 * theme they are handed, so they need no flag of their own.
 */
#include "panel/tema.hpp"

namespace panel {
namespace {

using telar::color_hex;
using telar::tono_legible;

// Both tables fill this by position: reordering fields would silently swap tones.
struct Grises {
  std::uint32_t mas_debil_aun, mas_debil, debil, neutro, fuerte, mas_fuerte, mas_fuerte_aun;
  std::uint32_t secundario, secundario_debil, secundario_fuerte;
};

// Backgrounds step away from the palette's own: here from 0xF2F2F2, just under 0xF7F7F7, down to
// 0x8A8A8A; the dark table climbs instead.
constexpr Grises CLAROS{0xF2F2F2, 0xECECEC, 0xE4E4E4, 0xD9D9D9, 0xCCCCCC, 0xB0B0B0, 0x8A8A8A,
                        0x9A9A9A, 0xB5B5B5, 0x7A7A7A};
constexpr Grises OSCUROS{0x232325, 0x2A2A2C, 0x333336, 0x3C3C3F, 0x4A4A4D, 0x5E5E62, 0x8A8A8E,
                         0x8A8A8E, 0x6E6E72, 0xA1A1A6};

}  // namespace

telar::Tema tema(bool oscuro) {
  const telar::Paleta p = oscuro ? telar::Paleta{color_hex(0x1C1C1E), color_hex(0xE8E8EA), color_hex(0x2F7A4E),
                                                 color_hex(0x4FAE78), color_hex(0xD9A23A), color_hex(0xC4453F)}
                                 : telar::Paleta{color_hex(0xF7F7F7), color_hex(0x202124), color_hex(0x2F7A4E),
                                                 color_hex(0x2E6B4A), color_hex(0x8A6100), color_hex(0xA8322D)};
  const Grises& g = oscuro ? OSCUROS : CLAROS;
  // Cada tono cambiado lleva el texto que se lee sobre él, partiendo del
  // texto de la paleta, como los derivados.
  return telar::Tema::personalizado(oscuro ? "Tavro oscuro" : "Tavro", p, [&](telar::PaletaExtendida& e) {
    auto tono = [&](std::uint32_t c) { return tono_legible(color_hex(c), p.texto); };
    e.fondo.mas_debil_aun = tono(g.mas_debil_aun);
    e.fondo.mas_debil = tono(g.mas_debil);
    e.fondo.debil = tono(g.debil);
    e.fondo.neutro = tono(g.neutro);
    e.fondo.fuerte = tono(g.fuerte);
    e.fondo.mas_fuerte = tono(g.mas_fuerte);
    e.fondo.mas_fuerte_aun = tono(g.mas_fuerte_aun);
    e.secundario.base = tono(g.secundario);
    e.secundario.debil = tono(g.secundario_debil);
    e.secundario.fuerte = tono(g.secundario_fuerte);
  });
}

telar::Color color_icono_seccion(bool seccion_mostrada, const telar::Tema& t) {
  if (seccion_mostrada) return t.paleta.texto;
  return t.extendida.oscuro ? color_hex(0xA1A1A6) : color_hex(0x5F6368);
}

// Captures just the bool; the theme arrives with each call, so one style follows a change between
// light and dark.
telar::EstiloSvg estilo_icono_seccion(bool seccion_mostrada) {
  return [seccion_mostrada](const telar::Tema& t, bool) -> std::optional<telar::Color> {
    return color_icono_seccion(seccion_mostrada, t);
  };
}

}  // namespace panel
