/*
 * Derives all the shades of a theme from a small palette. Base colours are shifted towards black,
 * white or the background, and each resulting shade is paired with a text colour that can be read
 * on it. Relative luminance decides both the direction of the shift and the choice of text.
 */
#include "telar/tema.hpp"

#include <algorithm>
#include <cmath>

namespace telar {

// Takes 0xRRGGBB, ignores higher bits and gives an opaque colour: 0x5865F2 becomes 88, 101 and
// 242, each over 255.
Color color_hex(std::uint32_t v) {
  return {static_cast<float>((v >> 16) & 0xFF) / 255.0f, static_cast<float>((v >> 8) & 0xFF) / 255.0f,
          static_cast<float>(v & 0xFF) / 255.0f, 1.0f};
}

namespace {

float lineal(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Oscurece un color claro o aclara uno oscuro, en `t` de su camino hacia el
// negro o el blanco.
Color desviar(Color c, float t) {
  // Luminance is linear, so the threshold lies far below one half: a grey of 0.5 has about 0.21
  // and counts as light.
  const bool claro = luminancia(c) > 0.18f;
  return mezclar(c, claro ? Color{0, 0, 0, 1} : Color{1, 1, 1, 1}, t);
}

TonosColor tonos(Color base, Color fondo, Color texto) {
  TonosColor t;
  t.base = tono_legible(base, texto);
  t.debil = tono_legible(mezclar(base, fondo, 0.4f), texto);
  t.fuerte = tono_legible(desviar(base, 0.1f), texto);
  return t;
}

}  // namespace

Color mezclar(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

float luminancia(Color c) { return 0.2126f * lineal(c.r) + 0.7152f * lineal(c.g) + 0.0722f * lineal(c.b); }

float contraste(Color a, Color b) {
  const float la = luminancia(a), lb = luminancia(b);
  // The added 0.05 avoids dividing by zero on black. Black and white give 1.05 / 0.05 = 21, in
  // either order.
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

Color legible(Color fondo, Color preferido) {
  // When the preferred colour falls short, black or white always reaches 4.5 on an opaque
  // background, since the better of the two never drops below about 4.58.
  if (contraste(fondo, preferido) >= 4.5f) return preferido;
  const Color blanco{1, 1, 1, 1}, negro{0, 0, 0, 1};
  return contraste(fondo, blanco) >= contraste(fondo, negro) ? blanco : negro;
}

Tono tono_legible(Color fondo, Color texto) { return {fondo, legible(fondo, texto)}; }

PaletaExtendida PaletaExtendida::generar(const Paleta& p) {
  PaletaExtendida e;
  e.oscuro = luminancia(p.fondo) < luminancia(p.texto);
  auto f = [&](float t) { return tono_legible(desviar(p.fondo, t), p.texto); };
  e.fondo.base = {p.fondo, p.texto};
  e.fondo.mas_debil_aun = f(0.03f);
  e.fondo.mas_debil = f(0.06f);
  e.fondo.debil = f(0.1f);
  e.fondo.neutro = f(0.15f);
  e.fondo.fuerte = f(0.2f);
  e.fondo.mas_fuerte = f(0.3f);
  e.fondo.mas_fuerte_aun = f(0.45f);
  e.primario = tonos(p.primario, p.fondo, p.texto);
  // The palette has no secondary colour, so it is taken 35% of the way from background to text: a
  // grey of 0.65 for black on white.
  e.secundario = tonos(mezclar(p.fondo, p.texto, 0.35f), p.fondo, p.texto);
  e.exito = tonos(p.exito, p.fondo, p.texto);
  e.aviso = tonos(p.aviso, p.fondo, p.texto);
  e.peligro = tonos(p.peligro, p.fondo, p.texto);
  return e;
}

Tema Tema::personalizado(std::string nombre, Paleta paleta, const std::function<void(PaletaExtendida&)>& ajustar) {
  Tema t{std::move(nombre), paleta, PaletaExtendida::generar(paleta)};
  // Runs last, so its changes stand, but altering a base here does not recalculate the shades
  // derived from it.
  if (ajustar) ajustar(t.extendida);
  return t;
}

Tema Tema::claro() {
  return personalizado("Claro", {color_hex(0xFFFFFF), color_hex(0x000000), color_hex(0x5865F2), color_hex(0x12664F),
                                 color_hex(0xB77E33), color_hex(0xC3423F)});
}

Tema Tema::oscuro() {
  return personalizado("Oscuro", {color_hex(0x2B2D31), color_hex(0xFFFFFF), color_hex(0x5865F2), color_hex(0x12664F),
                                  color_hex(0xFFC14E), color_hex(0xC3423F)});
}

}  // namespace telar
