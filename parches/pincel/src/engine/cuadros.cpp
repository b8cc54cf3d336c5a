/*
 * Paints a quad in three layers, back to front: shadow, fill and border. Geometry stays in logical
 * units and is scaled while painting, except for the shadow, which is computed directly in
 * physical pixels. Quads wholly outside the clip are dropped first, and the clip mask is used just
 * for the parts that cross its edge. The border normally goes straight onto the target; when a
 * corner is too tight for it, it passes through a canvas of its own.
 */
#include "engine/cuadros.hpp"

#include <algorithm>

#include "engine/colores.hpp"
#include "engine/geometria.hpp"
#include "engine/rect.hpp"
#include "lib/numeros.hpp"

namespace pincel {

namespace d = telar::dibujo;

// Caps each radius at half the shorter side so that opposite corners cannot overlap: a radius of
// 20 on a 100 × 16 quad becomes 8.
std::array<float, 4> radios_de_relleno(const Cuadro& c) {
  std::array<float, 4> r = c.borde.radios;
  for (float& x : r) x = std::min({x, c.limites.ancho / 2, c.limites.alto / 2});
  return r;
}

std::optional<CajaSombra> caja_de_sombra(const Cuadro& c, float s) {
  const d::Sombra& sombra = c.sombra;
  if (!(sombra.color.a > 0)) return std::nullopt;
  const float b = sombra.difuminado;
  // Moved by the offset and grown by the blur on each side: {16, 12, 120, 70} with offset (0, 6)
  // and blur 12 gives {4, 6, 144, 94}.
  const Rectangulo rs{c.limites.x + sombra.desplazamiento.x - b, c.limites.y + sombra.desplazamiento.y - b,
                      c.limites.ancho + 2 * b, c.limites.alto + 2 * b};
  return CajaSombra{a_u32(rs.x * s), a_u32(rs.y * s), a_u32(rs.ancho * s), a_u32(rs.alto * s)};
}

std::optional<BordeTrazado> borde_trazado(const Cuadro& c) {
  const float w = c.limites.ancho, h = c.limites.alto;
  // Half of each side is the most a border can take; beyond that, opposite strokes would overlap.
  const float bw = std::min({c.borde.ancho, w / 2, h / 2});
  if (!(bw > 0)) return std::nullopt;
  BordeTrazado b;
  b.ancho = bw;
  // A stroke is centered on its path, so the path goes in by half the width. A border of 4 on
  // {160, 16, 40, 40} follows {162, 18, 36, 36}, and its outer edge falls on the quad's own.
  b.rect = {c.limites.x + bw / 2, c.limites.y + bw / 2, w - bw, h - bw};
  for (int i = 0; i < 4; ++i) {
    const float r = c.borde.radios[i];
    float br;
    if (r == 0) br = 0;
    else if (r > bw / 2) br = r - bw / 2;
    else {
      // Una esquina más cerrada que medio borde: el trazo se saldría del
      // relleno, así que se recorta con su forma.
      br = 0;
      // One such corner is enough to send the whole border through the mask. With width 3 and
      // radius 1, 1 is not above 1.5, so the stroke is square there and would stick out.
      b.enmascarar_esquinas = true;
    }
    b.radios[i] = std::min({br, b.rect.ancho / 2, b.rect.alto / 2});
  }
  return b;
}

void dibujar_cuadro(const Cuadro& c, const Fondo& fondo, MapaPixeles& pixeles, MascaraRecorte& mascara,
                    const Rectangulo& recorte, float s) {
  const auto [x, y, w, h] = c.limites;
  const d::Sombra& sombra = c.sombra;
  const float b = sombra.difuminado;
  const Rectangulo rs{x + sombra.desplazamiento.x - b, y + sombra.desplazamiento.y - b, w + 2 * b, h + 2 * b};
  const bool con_sombra = sombra.color.a > 0;
  // The shadow can be visible while the quad itself is not, so the early exit tests the union of
  // both.
  const Rectangulo v = escalar(con_sombra ? union_de(c.limites, rs) : c.limites, s);
  if (!solapan(v, recorte)) return;

  const Rectangulo p = escalar(c.limites, s);
  const Mascara mascara_cuadro = dentro(p, recorte) ? Mascara::ninguna() : Mascara{&mascara, nullptr};
  const Mascara mascara_sombra = dentro(v, recorte) ? Mascara::ninguna() : Mascara{&mascara, nullptr};
  const auto radios = radios_de_relleno(c);
  const Ruta relleno = trazo_redondeado(c.limites, radios);
  const Afin t = Afin::escala(s);

  if (auto caja = caja_de_sombra(c, s)) {
    const std::uint32_t X = caja->x, Y = caja->y, W = caja->ancho, H = caja->alto;
    if (W > 0 && H > 0) {
      std::vector<std::uint32_t> imagen(std::size_t{W} * H);
      Radios rad;
      for (int i = 0; i < 4; ++i) rad.r[i] = radios[i] * s;
      // The position is that of the quad without the offset: pixel_de_sombra subtracts the offset
      // itself, and adding it here would apply it twice.
      const d::Punto pos{p.x, p.y}, mitad{p.ancho / 2, p.alto / 2};
      const d::Punto des{sombra.desplazamiento.x * s, sombra.desplazamiento.y * s};
      bool completa = true;
      for (std::uint32_t fy = 0; fy < H && completa; ++fy)
        for (std::uint32_t fx = 0; fx < W; ++fx) {
          auto px = pixel_de_sombra(X + fx, Y + fy, pos, mitad, des, b * s, rad, sombra.color);
          if (!px) {
            // A half size that is not positive and finite discards the whole shadow, never a part
            // of it; the fill and the border still follow.
            completa = false;
            break;
          }
          imagen[std::size_t{fy} * W + fx] = *px;
        }
      if (completa)
        componer(pixeles, imagen.data(), W, H, static_cast<std::int32_t>(std::min<std::uint32_t>(X, 0x7FFFFFFF)),
                 static_cast<std::int32_t>(std::min<std::uint32_t>(Y, 0x7FFFFFFF)), 1, mascara_sombra);
    }
  }

  Pinta fondo_pinta;
  if (const auto* col = std::get_if<Fondo::Color>(&fondo.forma)) fondo_pinta.sombreador = convertir_color(col->color);
  else fondo_pinta.sombreador = crear_degradado(std::get<Fondo::Degradado>(fondo.forma).degradado, c.limites);
  rellenar(pixeles, relleno, fondo_pinta, d::ReglaRelleno::ParImpar, t, mascara_cuadro);

  auto borde = borde_trazado(c);
  if (!borde) return;
  d::AjustesTrazo ajustes;
  ajustes.ancho = borde->ancho;
  // A right-angled miter needs a ratio of about 1.41, so a limit of 4 keeps square corners pointed
  // instead of beveled.
  ajustes.limite_inglete = 4;
  ajustes.extremo = d::Extremo::Plano;
  ajustes.union_ = d::Union::Inglete;
  Pinta pinta_borde{convertir_color(c.borde.color)};
  if (!borde->enmascarar_esquinas) {
    trazar(pixeles, trazo_redondeado(borde->rect, borde->radios), pinta_borde, ajustes, t, mascara_cuadro);
    return;
  }
  // Lienzo del tamaño del cuadro: el trazo se recorta con la forma del
  // relleno y luego se compone en su sitio.
  const std::uint32_t cw = a_u32(w * s), ch = a_u32(h * s);
  if (cw == 0 || ch == 0) return;  // un cuadro de menos de un píxel: sin borde
  MapaPixeles lienzo = MapaPixeles::nuevo(cw, ch, "Create border canvas");
  MascaraCobertura forma(cw, ch);
  // The canvas has its origin at the quad's corner, so both this shape and the stroke start from 0
  // and not from the quad's position.
  forma.rellenar(trazo_redondeado({0, 0, w, h}, radios), d::ReglaRelleno::ParImpar, t);
  trazar(lienzo, trazo_redondeado({borde->ancho / 2, borde->ancho / 2, w - borde->ancho, h - borde->ancho}, borde->radios),
         pinta_borde, ajustes, t, Mascara{nullptr, &forma});
  lienzo.antes_de_escribir();
  // The clip applies only now: inside the canvas the mask was the quad's shape, and the clip
  // belongs to target coordinates.
  componer(pixeles, lienzo.pixeles(), cw, ch, a_i32(x * s), a_i32(y * s), 1, mascara_cuadro);
}

}  // namespace pincel
