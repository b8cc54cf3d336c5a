/*
 * Paints paths and images onto 32-bit premultiplied pixels by two routes over the same memory:
 * Cairo for fills and strokes, and plain loops for solid boxes and image composition. MapaPixeles
 * creates its Cairo context on first use, and the loops call antes_de_escribir so that pending
 * Cairo output lands before they touch the pixels. Drawing can be limited by a MascaraRecorte,
 * which is a pixel box, and by a MascaraCobertura, an 8-bit coverage surface. The free functions
 * rellenar and trazar share one order: save, open the mask, set matrix, path and paint, draw,
 * close the mask, restore.
 */
#include "engine/raster.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lib/fallo.hpp"
#include "lib/numeros.hpp"

namespace pincel {

namespace d = telar::dibujo;

Caja caja_de(const Rectangulo& r, std::uint32_t ancho, std::uint32_t alto) {
  // El píxel i queda dentro cuando su centro i + 0,5 cae en [x, x + ancho).
  auto borde = [](float v, std::uint32_t max) {
    // From x = 2.3 to 5.5 the edges become ceil(1.8) = 2 and ceil(5.0) = 5, so pixels 2, 3 and 4
    // are inside. Adjacent rectangles sharing an edge neither overlap nor leave a gap.
    float c = std::ceil(v - 0.5f);
    // The negated test also sends NaN to 0, before a conversion to integer that would be
    // undefined.
    if (!(c > 0)) return std::int32_t{0};
    return c >= static_cast<float>(max) ? static_cast<std::int32_t>(max) : static_cast<std::int32_t>(c);
  };
  return {borde(r.x, ancho), borde(r.y, alto), borde(r.x + r.ancho, ancho), borde(r.y + r.alto, alto)};
}

// --- Mapas de píxeles ---

MapaPixeles MapaPixeles::sobre(std::uint32_t* pixeles, std::uint32_t ancho, std::uint32_t alto,
                               const char* fallo) {
  // The width limit keeps the row size in bytes within a signed 32-bit integer, as Cairo needs:
  // 0x1FFFFFFF × 4 = 0x7FFFFFFC. The pixels are borrowed, so the caller must keep them alive as
  // long as the map.
  if (ancho < 1 || ancho > 0x1FFFFFFF || alto < 1 || alto > 0x7FFFFFFF || !pixeles) fallo_interno(fallo);
  MapaPixeles m;
  m.pixeles_ = pixeles;
  m.ancho_ = ancho;
  m.alto_ = alto;
  return m;
}

MapaPixeles MapaPixeles::nuevo(std::uint32_t ancho, std::uint32_t alto, const char* fallo) {
  if (ancho < 1 || ancho > 0x1FFFFFFF || alto < 1 || alto > 0x7FFFFFFF) fallo_interno(fallo);
  MapaPixeles m;
  // The map owns this memory and starts fully transparent. The vector must not be resized later,
  // because pixeles_ points into it.
  m.propios_.assign(std::size_t{ancho} * alto, 0);
  m.pixeles_ = m.propios_.data();
  m.ancho_ = ancho;
  m.alto_ = alto;
  return m;
}

// Relies on both Cairo handles starting as null, since the assignment destroys whatever they hold.
MapaPixeles::MapaPixeles(MapaPixeles&& o) noexcept { *this = std::move(o); }

MapaPixeles& MapaPixeles::operator=(MapaPixeles&& o) noexcept {
  if (this == &o) return *this;
  if (cairo_) cairo_destroy(cairo_);
  if (superficie_) cairo_surface_destroy(superficie_);
  // Mover un vector conserva su memoria, así que el puntero sigue valiendo.
  propios_ = std::move(o.propios_);
  pixeles_ = o.pixeles_;
  ancho_ = o.ancho_;
  alto_ = o.alto_;
  superficie_ = o.superficie_;
  cairo_ = o.cairo_;
  // The source gives up its handles so that its destructor does not release what this map now
  // owns.
  o.pixeles_ = nullptr;
  o.superficie_ = nullptr;
  o.cairo_ = nullptr;
  return *this;
}

MapaPixeles::~MapaPixeles() {
  if (cairo_) cairo_destroy(cairo_);
  if (superficie_) cairo_surface_destroy(superficie_);
}

cairo_t* MapaPixeles::cairo() {
  if (!cairo_) {
    // Rows are packed with no padding, ancho_ × 4 bytes each, which matches the y × ancho
    // arithmetic of the direct loops.
    superficie_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixeles_),
                                                      CAIRO_FORMAT_ARGB32, static_cast<int>(ancho_),
                                                      static_cast<int>(alto_), static_cast<int>(ancho_ * 4));
    if (cairo_surface_status(superficie_) != CAIRO_STATUS_SUCCESS) fallo_interno("Create pixel map");
    cairo_ = cairo_create(superficie_);
    if (cairo_status(cairo_) != CAIRO_STATUS_SUCCESS) fallo_interno("Create pixel map");
  }
  return cairo_;
}

void MapaPixeles::antes_de_escribir() {
  // Without a surface Cairo has drawn nothing here, so there is nothing to flush.
  if (superficie_) cairo_surface_flush(superficie_);
}

// --- Máscaras ---

MascaraRecorte::MascaraRecorte(std::uint32_t ancho, std::uint32_t alto)
    : ancho_(ancho), alto_(alto), bytes_(std::size_t{ancho} * alto, 0) {}

// Only the box is computed now; the bytes are rebuilt when someone asks for them, so repeated
// changes of clip stay cheap.
void MascaraRecorte::fijar(const Rectangulo& fisico) {
  caja_ = caja_de(fisico, ancho_, alto_);
  al_dia_ = false;
}

const std::vector<std::uint8_t>& MascaraRecorte::bytes() {
  if (!al_dia_) {
    // The previous box is wiped first, then each row of the new one is set to full coverage. The
    // returned reference shows the new clip only after another call to bytes().
    std::fill(bytes_.begin(), bytes_.end(), 0);
    for (std::int32_t y = caja_.y0; y < caja_.y1; ++y)
      std::memset(bytes_.data() + std::size_t(y) * ancho_ + caja_.x0, 255, std::size_t(caja_.x1 - caja_.x0));
    al_dia_ = true;
  }
  return bytes_;
}

MascaraCobertura::MascaraCobertura(std::uint32_t ancho, std::uint32_t alto) {
  // Cairo hands out a new image surface zeroed, so coverage starts at none.
  superficie_ = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(ancho), static_cast<int>(alto));
  if (cairo_surface_status(superficie_) != CAIRO_STATUS_SUCCESS) fallo_interno("Create mask");
}

MascaraCobertura::~MascaraCobertura() { cairo_surface_destroy(superficie_); }

namespace {

// Cairo transforms points as they are added, so the matrix must already be set. Each verb consumes
// its own number of points: one for a move or a line, three for a cubic, none for a close.
void poner_ruta(cairo_t* cr, const Ruta& ruta) {
  cairo_new_path(cr);
  const auto& p = ruta.puntos();
  std::size_t i = 0;
  for (d::Verbo v : ruta.verbos()) {
    switch (v) {
      case d::Verbo::Mover: cairo_move_to(cr, p[i].x, p[i].y); i += 1; break;
      case d::Verbo::Linea: cairo_line_to(cr, p[i].x, p[i].y); i += 1; break;
      case d::Verbo::Cubica:
        cairo_curve_to(cr, p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y);
        i += 3;
        break;
      case d::Verbo::Cerrar: cairo_close_path(cr); break;
    }
  }
}

void poner_afin(cairo_t* cr, const Afin& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.sx, 0, 0, t.sy, t.tx, t.ty);
  cairo_set_matrix(cr, &m);
}

// Los huecos van en el orden de la memoria (b, g, r, a); cairo toma rojo,
// verde y azul, y guarda el rojo en el tercer byte de cada píxel.
void poner_sombreador(cairo_t* cr, const Sombreador& s) {
  if (const auto* c = std::get_if<ColorRaster>(&s)) {
    cairo_set_source_rgba(cr, c->huecos[2], c->huecos[1], c->huecos[0], c->huecos[3]);
    return;
  }
  const auto& g = std::get<DegradadoRaster>(s);
  // The end points are read with the matrix in force when the source is set, so the gradient
  // follows the same scale and offset as the path.
  cairo_pattern_t* p = cairo_pattern_create_linear(g.inicio.x, g.inicio.y, g.fin.x, g.fin.y);
  for (const auto& parada : g.paradas)
    cairo_pattern_add_color_stop_rgba(p, parada.posicion, parada.color.huecos[2], parada.color.huecos[1],
                                      parada.color.huecos[0], parada.color.huecos[3]);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  if (cairo_pattern_status(p) != CAIRO_STATUS_SUCCESS) fallo_interno("Create linear gradient");
  cairo_set_source(cr, p);
  // The context keeps its own reference to the pattern; this only drops ours.
  cairo_pattern_destroy(p);
}

void poner_pinta(cairo_t* cr, const Pinta& pinta) {
  poner_sombreador(cr, pinta.sombreador);
  cairo_set_antialias(cr, pinta.suavizado ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr, pinta.mezcla == ModoMezcla::Fuente ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
}

// El recorte rectangular equivalente a la máscara; con una máscara de
// cobertura, lo que se pinta va a un grupo que se compone a través de ella.
bool abrir_mascara(cairo_t* cr, Mascara m) {
  // The box is in device pixels, hence the identity matrix before tracing it. An empty box clips
  // everything away. The clip lasts until the cairo_restore of the caller.
  if (m.recorte) {
    Caja c = m.recorte->caja();
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, c.x0, c.y0, std::max(0, c.x1 - c.x0), std::max(0, c.y1 - c.y0));
    cairo_clip(cr);
  }
  if (m.cobertura) {
    cairo_push_group(cr);
    return true;
  }
  return false;
}

void cerrar_mascara(cairo_t* cr, Mascara m, bool grupo, ModoMezcla mezcla) {
  if (!grupo) return;
  // Popping the group also recovers the matrix and operator from before it was pushed. The
  // identity then aligns the mask with the device pixels, and the blend mode requested by the
  // caller is applied at this point.
  cairo_pop_group_to_source(cr);
  cairo_identity_matrix(cr);
  cairo_set_operator(cr, mezcla == ModoMezcla::Fuente ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
  cairo_mask_surface(cr, m.cobertura->superficie(), 0, 0);
}

}  // namespace

// Each call adds coverage over what the mask already holds, since nothing clears it. Only the
// alpha of the source matters on this surface.
void MascaraCobertura::rellenar(const Ruta& ruta, ReglaRelleno regla, const Afin& t) {
  cairo_t* cr = cairo_create(superficie_);
  poner_afin(cr, t);
  poner_ruta(cr, ruta);
  cairo_set_fill_rule(cr, regla == ReglaRelleno::ParImpar ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  // en() reads the bytes directly, so the drawing has to be finished by then.
  cairo_surface_flush(superficie_);
}

std::uint8_t MascaraCobertura::en(std::uint32_t x, std::uint32_t y) const {
  const unsigned char* datos = cairo_image_surface_get_data(superficie_);
  // The stride comes from Cairo because 8-bit rows may be padded beyond the width. Coordinates are
  // not checked and must lie inside the mask.
  return datos[std::size_t(y) * cairo_image_surface_get_stride(superficie_) + x];
}

void rellenar(MapaPixeles& destino, const Ruta& ruta, const Pinta& pinta, ReglaRelleno regla, const Afin& t,
              Mascara m) {
  cairo_t* cr = destino.cairo();
  cairo_save(cr);
  bool grupo = abrir_mascara(cr, m);
  poner_afin(cr, t);
  poner_ruta(cr, ruta);
  poner_pinta(cr, pinta);
  cairo_set_fill_rule(cr, regla == ReglaRelleno::ParImpar ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  // Inside the group the shape is drawn normally; the real blend mode waits for cerrar_mascara,
  // and using it here too would apply it twice.
  if (grupo) cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_fill(cr);
  cerrar_mascara(cr, m, grupo, pinta.mezcla);
  cairo_restore(cr);
}

void trazar(MapaPixeles& destino, const Ruta& ruta, const Pinta& pinta, const AjustesTrazo& a, const Afin& t,
            Mascara m) {
  cairo_t* cr = destino.cairo();
  cairo_save(cr);
  bool grupo = abrir_mascara(cr, m);
  poner_afin(cr, t);
  poner_ruta(cr, ruta);
  poner_pinta(cr, pinta);
  // Width and dashes are in units of the path, so the matrix scales them together with it.
  cairo_set_line_width(cr, a.ancho);
  cairo_set_miter_limit(cr, a.limite_inglete);
  cairo_set_line_cap(cr, a.extremo == d::Extremo::Redondo    ? CAIRO_LINE_CAP_ROUND
                         : a.extremo == d::Extremo::Cuadrado ? CAIRO_LINE_CAP_SQUARE
                                                             : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, a.union_ == d::Union::Redonda ? CAIRO_LINE_JOIN_ROUND
                          : a.union_ == d::Union::Bisel ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_MITER);
  std::vector<double> guiones(a.guiones.begin(), a.guiones.end());
  // A count of zero turns dashing off and gives a continuous line.
  cairo_set_dash(cr, guiones.data(), static_cast<int>(guiones.size()), a.desfase_guiones);
  if (grupo) cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_stroke(cr);
  cerrar_mascara(cr, m, grupo, pinta.mezcla);
  cairo_restore(cr);
}

namespace {

// Los cuatro canales de un píxel por a / 255, redondeado, de dos en dos.
inline std::uint32_t por_alfa(std::uint32_t p, std::uint32_t a) {
  // Two channels share one word, 16 bits each. A product reaches at most 255 × 255 + 128 = 65153,
  // so nothing carries into the neighbour. For 200 with a = 128: 25600 + 128 = 25728, plus 25728
  // >> 8 = 100 gives 25828, and >> 8 gives 100.
  std::uint32_t rb = (p & 0x00FF00FFu) * a + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  std::uint32_t ag = ((p >> 8) & 0x00FF00FFu) * a + 0x00800080u;
  // There is no final shift because green and alpha already sit in their places in the upper byte
  // of each half.
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

}  // namespace

// Overwrites the pixels instead of blending, so a translucent colour replaces what was there. The
// box is limited to the map and no mask is consulted.
void reemplazar_caja(MapaPixeles& destino, Caja c, const ColorRaster& color) {
  c.x0 = std::max(c.x0, 0);
  c.y0 = std::max(c.y0, 0);
  c.x1 = std::min(c.x1, static_cast<std::int32_t>(destino.ancho()));
  c.y1 = std::min(c.y1, static_cast<std::int32_t>(destino.alto()));
  if (c.vacia()) return;
  // El mismo redondeo que el de los píxeles de sombra: byte = c × 255 + 0,5
  // truncado, y luego premultiplicado.
  auto byte = [](float v) { return static_cast<std::uint32_t>(std::min(std::max(v * 255 + 0.5f, 0.0f), 255.0f)); };
  std::uint32_t a = byte(color.huecos[3]);
  std::uint32_t b = premultiplicar(byte(color.huecos[0]), a), g = premultiplicar(byte(color.huecos[1]), a),
                r = premultiplicar(byte(color.huecos[2]), a);
  const std::uint32_t p = b | g << 8 | r << 16 | a << 24;
  destino.antes_de_escribir();
  for (std::int32_t y = c.y0; y < c.y1; ++y) {
    std::uint32_t* fila = destino.pixeles() + std::size_t(y) * destino.ancho();
    std::fill(fila + c.x0, fila + c.x1, p);
  }
}

void componer(MapaPixeles& destino, const std::uint32_t* fuente, std::uint32_t ancho, std::uint32_t alto,
              std::int32_t x, std::int32_t y, float opacidad, Mascara m) {
  // 64-bit arithmetic keeps x + ancho from overflowing for images placed far away. With x = −3 and
  // ancho = 10, columns 0 to 6 of the target are painted.
  std::int64_t x0 = std::max<std::int64_t>(x, 0), y0 = std::max<std::int64_t>(y, 0);
  std::int64_t x1 = std::min<std::int64_t>(std::int64_t{x} + ancho, destino.ancho());
  std::int64_t y1 = std::min<std::int64_t>(std::int64_t{y} + alto, destino.alto());
  if (m.recorte) {
    Caja c = m.recorte->caja();
    x0 = std::max<std::int64_t>(x0, c.x0);
    y0 = std::max<std::int64_t>(y0, c.y0);
    x1 = std::min<std::int64_t>(x1, c.x1);
    y1 = std::min<std::int64_t>(y1, c.y1);
  }
  if (x1 <= x0 || y1 <= y0) return;
  // Opacity is clamped and rounded to 0–255, so 0.5 becomes 128; values that round to 0 paint
  // nothing.
  std::uint32_t op = static_cast<std::uint32_t>(std::min(std::max(opacidad, 0.0f), 1.0f) * 255 + 0.5f);
  if (op == 0) return;
  destino.antes_de_escribir();
  if (op == 255 && !m.cobertura) {
    // El caso de los glifos y los iconos: sin saltos, para que el compilador
    // lo vectorice (con αs = 0 el destino queda igual, con αs = 255 se
    // reemplaza).
    for (std::int64_t fy = y0; fy < y1; ++fy) {
      std::uint32_t* d = destino.pixeles() + std::size_t(fy) * destino.ancho();
      // Subtracting x lets both rows share the index fx: with x = −3, target column 0 reads source
      // column 3. The source must be packed at ancho pixels per row.
      const std::uint32_t* s = fuente + std::size_t(fy - y) * ancho - x;
      // The sum does not saturate, so the source must be premultiplied; a colour channel above its
      // alpha could carry into the next one.
      for (std::int64_t fx = x0; fx < x1; ++fx) d[fx] = s[fx] + por_alfa(d[fx], 255 - (s[fx] >> 24));
    }
    return;
  }
  for (std::int64_t fy = y0; fy < y1; ++fy) {
    std::uint32_t* d = destino.pixeles() + std::size_t(fy) * destino.ancho();
    const std::uint32_t* s = fuente + std::size_t(fy - y) * ancho - x;
    for (std::int64_t fx = x0; fx < x1; ++fx) {
      std::uint32_t p = s[fx];
      if (p == 0) continue;
      std::uint32_t cobertura = op;
      // The mask is indexed with target coordinates, not those of the image, so it must cover the
      // painted area.
      if (m.cobertura) cobertura = premultiplicar(cobertura, m.cobertura->en(std::uint32_t(fx), std::uint32_t(fy)));
      if (cobertura == 0) continue;
      // Scaling alpha along with the colours keeps the pixel premultiplied for the sum below.
      if (cobertura != 255) p = por_alfa(p, cobertura);
      const std::uint32_t sa = p >> 24;
      // Fuente sobre destino, premultiplicado: d = s + d × (255 − αs) / 255.
      // Con píxeles premultiplicados válidos ningún canal pasa de 255.
      d[fx] = sa == 255 ? p : p + por_alfa(d[fx], 255 - sa);
    }
  }
}

}  // namespace pincel
