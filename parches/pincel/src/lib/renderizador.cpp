/*
 * Repaints damaged parts of a pixel map from the layers of the current frame. Each damage
 * rectangle is scaled to physical pixels, cleared to the background and covered by the layers that
 * meet it; within a layer, quads come first, then vector primitives, images and text. One clip
 * mask is shared and rewritten along the way, so code that narrows it must put it back or be
 * followed by code that sets it again. Text is measured and rasterized under the engine's write
 * lock.
 */
#include "lib/renderizador.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "engine/colores.hpp"
#include "engine/cuadros.hpp"
#include "engine/rect.hpp"
#include "lib/fallo.hpp"
#include "lib/numeros.hpp"

namespace pincel {

namespace d = telar::dibujo;

namespace {

// Takes m[0] as the scale of both axes and m[12], m[13] as the shift, so the matrix has to be a
// uniform scale plus a translation.
Afin a_transformacion_raster(const Transformacion& t) { return {t.m[0], t.m[0], t.m[12], t.m[13]}; }

Pinta a_pinta(const d::Pintura& p) {
  Pinta r;
  r.suavizado = p.suavizado;
  r.mezcla = p.mezcla;
  if (const auto* c = std::get_if<d::Color>(&p.sombreador)) {
    r.sombreador = convertir_color(*c);
  } else {
    const auto& g = std::get<d::GradienteLineal>(p.sombreador);
    DegradadoRaster dg{g.inicio, g.fin, {}};
    for (const auto& parada : g.paradas)
      dg.paradas.push_back({convertir_color(parada.color), std::clamp(parada.posicion, 0.0f, 1.0f)});
    if (dg.paradas.empty()) dg.paradas.push_back({ColorRaster{{0, 0, 0, 1}}, 0});
    r.sombreador = std::move(dg);
  }
  return r;
}

// Los píxeles de un SVG girado alrededor del centro de sus límites físicos.
void componer_girado(MapaPixeles& destino, const RasterSvg& r, const Rectangulo& fisico, float giro,
                     float opacidad, Mascara m) {
  // Cairo wraps the cached pixels without copying them, so r must stay alive until the destroy
  // below. The const_cast holds because the surface is a source and is not drawn on.
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(r.pixeles.data())), CAIRO_FORMAT_ARGB32,
      static_cast<int>(r.ancho), static_cast<int>(r.alto), static_cast<int>(r.ancho * 4));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) fallo_interno("Create pixel map");
  cairo_t* cr = destino.cairo();
  cairo_save(cr);
  if (m.recorte) {
    // The clip goes in before the rotation and so stays an upright box; set after cairo_rotate, it
    // would turn with the image.
    Caja c = m.recorte->caja();
    cairo_rectangle(cr, c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
    cairo_clip(cr);
  }
  // Cairo applies the last transform to the image first: a 16 × 8 raster moves by (-8, -4), turns
  // around the origin and then goes to the centre of fisico. Nothing scales it, so it must come in
  // at its physical size.
  cairo_translate(cr, fisico.x + fisico.ancho / 2, fisico.y + fisico.alto / 2);
  cairo_rotate(cr, giro);
  cairo_translate(cr, -static_cast<double>(r.ancho) / 2, -static_cast<double>(r.alto) / 2);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_paint_with_alpha(cr, opacidad);
  cairo_restore(cr);
  cairo_surface_destroy(s);
}

}  // namespace

Renderizador::Renderizador(d::Fuente fuente, float tamano, MotorTexto& motor)
    : fuente_(std::move(fuente)), tamano_(tamano), motor_(motor), textos_(motor.crear_cache_texto()) {}

void Renderizador::dibujar(MapaPixeles& pixeles, MascaraRecorte& mascara, float s, std::span<const Rectangulo> danos,
                           const Color& fondo) {
  const ColorRaster color_fondo = convertir_color(fondo);
  for (const Rectangulo& dano : danos) {
    const Rectangulo f = escalar(dano, s);
    // Damage at x 10 with width 20 and s 1.5 runs from 15 to 45. A negative position passes, since
    // caja_de cuts the box to the map; a negative size, NaN or infinity ends the program.
    if (!std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.ancho) || !std::isfinite(f.alto) ||
        f.ancho < 0 || f.alto < 0)
      fallo_interno("Create damage rectangle");
    reemplazar_caja(pixeles, caja_de(f, pixeles.ancho(), pixeles.alto()), color_fondo);
    for (const CapaDibujo& capa : capas()) {
      auto recorte = interseccion(f, escalar(capa.limites, s));
      if (!recorte) continue;
      dibujar_capa(capa, *recorte, pixeles, mascara, s);
    }
  }
  // Lo que esta pasada no usó se olvida.
  textos_->recortar();
  // Trimmed once, after the last rectangle, so that what one rectangle drew remains cached while
  // the others are painted.
  glifos_.recortar();
  svg_.recortar();
}

void Renderizador::dibujar_capa(const CapaDibujo& capa, const Rectangulo& recorte, MapaPixeles& pixeles,
                                MascaraRecorte& mascara, float s) {
  mascara.fijar(recorte);
  for (const auto& [cuadro, fondo] : capa.cuadros) dibujar_cuadro(cuadro, fondo, pixeles, mascara, recorte, s);

  const Transformacion escala = Transformacion::escala(s, s, 1);
  using EP = d::ElementoCapa<d::Primitiva>;
  for (const EP& e : capa.primitivas) {
    // Un elemento vivo solo lo limita la capa.
    std::optional<Rectangulo> grupo = recorte;
    // Group limits are scaled by s alone, not by the element's own transform. An empty overlap
    // leaves grupo without a value, and the element is skipped before the mask changes.
    if (const auto* g = std::get_if<EP::Grupo>(&e.forma)) grupo = interseccion(escalar(g->limites, s), recorte);
    else if (const auto* c = std::get_if<EP::Cacheado>(&e.forma)) grupo = interseccion(escalar(c->limites, s), recorte);
    if (!grupo) continue;
    mascara.fijar(*grupo);
    const Transformacion t = escala * e.transformacion();
    const Afin afin = a_transformacion_raster(t);
    for (const d::Primitiva& p : e.elementos()) {
      if (const auto* r = std::get_if<d::Primitiva::Relleno>(&p.forma)) {
        const Rectangulo fisico = d::por(r->ruta.limites(), t);
        if (!solapan(fisico, *grupo)) continue;
        rellenar(pixeles, r->ruta, a_pinta(r->pintura), r->regla, afin,
                 dentro(fisico, *grupo) ? Mascara::ninguna() : Mascara{&mascara, nullptr});
      } else {
        const auto& tr = std::get<d::Primitiva::Trazo>(p.forma);
        // A stroke reaches half its width beyond the path: width 4 grows the limits by 2 on each
        // side. Without this, a line just outside the clip would lose the edge that enters it.
        const Rectangulo fisico = d::por(crecer(tr.ruta.limites(), tr.ajustes.ancho / 2), t);
        if (!solapan(fisico, *grupo)) continue;
        trazar(pixeles, tr.ruta, a_pinta(tr.pintura), tr.ajustes, afin,
               dentro(fisico, *grupo) ? Mascara::ninguna() : Mascara{&mascara, nullptr});
      }
    }
    // The next element and the images count on the layer's clip; without this line the images
    // would be cut to the last group.
    mascara.fijar(recorte);
  }

  for (const d::ImagenCapa& img : capa.imagenes) {
    const auto* v = std::get_if<d::ImagenCapa::Vectorial>(&img.forma);
    if (!v) continue;  // los mapas de píxeles no se dibujan
    const Rectangulo fisico = escalar(v->limites, s);
    if (!solapan(fisico, recorte)) continue;
    const Mascara m = dentro(fisico, recorte) ? Mascara::ninguna() : Mascara{&mascara, nullptr};
    // Sizes truncate: 10.7 at scale 1.5 is 16.05, hence 16 pixels. A side shorter than one pixel
    // becomes 0 and the image is skipped.
    const std::uint32_t w = a_u32(v->limites.ancho * s), h = a_u32(v->limites.alto * s);
    if (w == 0 || h == 0) continue;
    const RasterSvg* r = svg_.dibujar_cacheado(v->svg, v->tinte, w, h);
    if (!r) continue;
    if (v->rotacion == 0)
      componer(pixeles, r->pixeles.data(), r->ancho, r->alto, a_i32(v->limites.x * s), a_i32(v->limites.y * s),
               v->opacidad, m);
    else
      componer_girado(pixeles, *r, fisico, v->rotacion, v->opacidad, m);
  }

  for (const auto& e : capa.textos) {
    const Transformacion t = escala * e.transformacion();
    for (const d::TextoCapa& texto : e.elementos()) dibujar_texto(texto, t, recorte, pixeles, mascara);
  }
}

// The lock covers the whole drawing call because a glyph missing from the cache is rasterized
// during it, with font data from the engine.
void Renderizador::glifos_con_cerrojo(const BufferTexto& buffer, float x, float y, const Color& color,
                                      MapaPixeles& pixeles, Mascara mascara, const Transformacion& t) {
  if (!motor_.tomar_escritura()) fallo_interno("Write font system");
  dibujar_glifos(glifos_, buffer, x, y, color, pixeles, mascara, t, {motor_, fuentes_});
  motor_.soltar_escritura();
}

void Renderizador::dibujar_texto(const d::TextoCapa& texto, const Transformacion& t, const Rectangulo& recorte,
                                 MapaPixeles& pixeles, MascaraRecorte& mascara) {
  // Sin máscara si cabe en su recorte; si no, la máscara pasa a tenerlo.
  auto mascara_para = [&](const Rectangulo& fisico, const Rectangulo& r) {
    // The mask is rewritten when the text sticks out of its clip and is not restored afterwards:
    // later texts also choose theirs here, and the next layer starts by setting its own.
    if (dentro(fisico, r)) return Mascara::ninguna();
    mascara.fijar(r);
    return Mascara{&mascara, nullptr};
  };
  if (const auto* p = std::get_if<d::TextoCapa::Parrafo>(&texto.forma)) {
    const Transformacion tp = t * p->transformacion;
    auto r = interseccion(recorte, d::por(p->recorte, tp));
    if (!r) return;
    auto parrafo = p->parrafo.lock();
    if (!parrafo) return;
    const Rectangulo fisico = d::por({p->posicion.x, p->posicion.y, parrafo->limites_minimos.ancho,
                                      parrafo->limites_minimos.alto}, tp);
    if (!solapan(fisico, *r)) return;
    // The position goes in untransformed because dibujar_glifos applies tp itself; a physical
    // position would be scaled twice.
    glifos_con_cerrojo(parrafo->buffer, p->posicion.x, p->posicion.y, p->color, pixeles, mascara_para(fisico, *r), tp);
  } else if (const auto* ed = std::get_if<d::TextoCapa::Editor>(&texto.forma)) {
    const Transformacion te = t * ed->transformacion;
    auto r = interseccion(recorte, d::por(ed->recorte, te));
    if (!r) return;
    auto editor = ed->editor.lock();
    if (!editor) return;
    const Rectangulo fisico = d::por({ed->posicion.x, ed->posicion.y, editor->limites.ancho, editor->limites.alto}, te);
    if (!solapan(fisico, *r)) return;
    glifos_con_cerrojo(editor->buffer, ed->posicion.x, ed->posicion.y, ed->color, pixeles, mascara_para(fisico, *r), te);
  } else if (const auto* c = std::get_if<d::TextoCapa::Cacheado>(&texto.forma)) {
    const Rectangulo fisico = d::por(c->recorte, t);
    if (!solapan(fisico, recorte)) return;
    const Mascara m = mascara_para(fisico, recorte);
    // Locks here rather than through glifos_con_cerrojo, because the layout lookup needs the lock
    // too and its buffer is read until the glyphs are drawn.
    if (!motor_.tomar_escritura()) fallo_interno("Write font system");
    const d::TextoMedido medido =
        textos_->obtener({c->contenido, c->fuente, c->tamano, c->alto_linea, {c->limites.ancho, c->limites.alto},
                          c->modelado, c->alineacion_h});
    float x = c->limites.x, y = c->limites.y;
    // x and y act as an anchor: with x 100 and a measured width of 40, centred text starts at 80
    // and right-aligned text at 60. The height works the same way.
    if (c->alineacion_h == d::AlineacionH::Centro) x -= medido.ancho / 2;
    else if (c->alineacion_h == d::AlineacionH::Derecha) x -= medido.ancho;
    if (c->alineacion_v == d::AlineacionV::Centro) y -= medido.alto / 2;
    else if (c->alineacion_v == d::AlineacionV::Abajo) y -= medido.alto;
    if (medido.buffer) dibujar_glifos(glifos_, *medido.buffer, x, y, c->color, pixeles, m, t, {motor_, fuentes_});
    motor_.soltar_escritura();
  } else {
    const auto& cr = std::get<d::TextoCapa::Crudo>(texto.forma);
    auto buffer = cr.buffer.lock();
    if (!buffer) return;
    const Transformacion tc = t * cr.transformacion;
    const float w = buffer->ancho ? *buffer->ancho : recorte.ancho, h = buffer->alto ? *buffer->alto : recorte.alto;
    const Rectangulo fisico = d::por({cr.posicion.x, cr.posicion.y, w, h}, tc);
    if (!solapan(fisico, recorte)) return;
    glifos_con_cerrojo(*buffer, cr.posicion.x, cr.posicion.y, cr.color, pixeles, mascara_para(fisico, recorte), tc);
  }
}

}  // namespace pincel
