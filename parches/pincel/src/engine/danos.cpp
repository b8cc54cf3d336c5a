/*
 * Compares two lists of layers by position and turns the differences into rectangles to repaint.
 * danos_entre_marcos pairs the layers and hands each pair to danos_de_capa, which pairs their
 * contents through the same two templates, while small helpers for each kind decide equality and
 * compute the area covered. Results are appended to one vector in drawing-list order, and they may
 * overlap. agrupar_danos takes such a list and sorts, clips and merges it. No state is kept
 * between calls.
 */
#include "engine/danos.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/rect.hpp"

namespace pincel {

namespace d = telar::dibujo;

namespace {

// Diferencia por parejas: el daño de cada índice común y, si una lista es más
// larga, los rectángulos de cada elemento de más.
template <class T, class Pareja, class Propios>
void por_parejas(std::span<const T> a, std::span<const T> b, Pareja pareja, Propios propios,
                 std::vector<Rectangulo>& salida) {
  // Pairing is by index, not by identity. With 3 elements before and 5 now, indexes 0 to 2 go to
  // pareja, and elements 3 and 4 of the longer list go to propios. Inserting one at the front
  // therefore shifts all the later pairs, which are then compared with different neighbours.
  std::size_t comun = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < comun; ++i) pareja(a[i], b[i], salida);
  std::span<const T> larga = a.size() > b.size() ? a : b;
  for (std::size_t i = comun; i < larga.size(); ++i) propios(larga[i], salida);
}

// Diferencia de elementos: nada si son iguales; si no, los rectángulos del
// previo y luego los del actual.
template <class T, class Igual, class Propios>
void por_elementos(std::span<const T> a, std::span<const T> b, Igual igual, Propios propios,
                   std::vector<Rectangulo>& salida) {
  // Both rectangles are needed when something moves: the old one to repaint what it uncovers, the
  // new one to draw it in its place.
  por_parejas(
      a, b,
      [&](const T& x, const T& y, std::vector<Rectangulo>& s) {
        if (igual(x, y)) return;
        propios(x, s);
        propios(y, s);
      },
      propios, salida);
}

// --- Cuadros ---

void rect_de_cuadro(const d::CuadroConFondo& c, const Rectangulo& limites_capa,
                    std::vector<Rectangulo>& salida) {
  Rectangulo r = c.cuadro.limites;
  const d::Sombra& s = c.cuadro.sombra;
  // A shadow with zero alpha paints nothing and must not enlarge the damage. For a quad at (10,
  // 10) of 20 × 20, offset (0, 4) and blur 8, the shadow rectangle is (2, 6) of 36 × 36.
  if (s.color.a > 0) {
    Rectangulo sombra{r.x + s.desplazamiento.x - s.difuminado, r.y + s.desplazamiento.y - s.difuminado,
                      r.ancho + 2 * s.difuminado, r.alto + 2 * s.difuminado};
    r = union_de(r, sombra);
  }
  // The margin is added before clipping, so it cannot reach outside the layer. A quad wholly
  // outside the layer adds nothing.
  if (auto i = interseccion(crecer(r, 1), limites_capa)) salida.push_back(*i);
}

// --- Textos ---

std::optional<Rectangulo> visibles(const d::TextoCapa& t) {
  return std::visit(
      [](const auto& x) -> std::optional<Rectangulo> {
        using X = std::decay_t<decltype(x)>;
        // The clip is applied before the transformation, so recorte is read in the untransformed
        // coordinates of the text. No overlap means no damage. The position and minimum size
        // stored in the element are used, so this works even when the paragraph object has
        // expired.
        if constexpr (std::is_same_v<X, d::TextoCapa::Parrafo>) {
          auto i = interseccion({x.posicion.x, x.posicion.y, x.limites_minimos.ancho, x.limites_minimos.alto},
                                x.recorte);
          if (!i) return std::nullopt;
          return d::por(*i, x.transformacion);
        } else if constexpr (std::is_same_v<X, d::TextoCapa::Editor>) {
          auto i = interseccion({x.posicion.x, x.posicion.y, x.limites.ancho, x.limites.alto}, x.recorte);
          if (!i) return std::nullopt;
          return d::por(*i, x.transformacion);
        } else if constexpr (std::is_same_v<X, d::TextoCapa::Cacheado>) {
          // This form has no transformation of its own applied here; callers still pass the result
          // through the one of the enclosing element.
          return interseccion(x.limites, x.recorte);
        } else {
          // No extent is computed for this form, so its whole clip counts as covered.
          return x.recorte;
        }
      },
      t.forma);
}

bool textos_iguales(const d::TextoCapa& a, const d::TextoCapa& b) {
  // The alternatives must match first, because the std::get calls below throw on a different one.
  if (a.forma.index() != b.forma.index()) return false;
  if (const auto* pa = std::get_if<d::TextoCapa::Parrafo>(&a.forma)) {
    const auto& pb = std::get<d::TextoCapa::Parrafo>(b.forma);
    auto x = pa->parrafo.lock(), y = pb.parrafo.lock();
    // An expired object can no longer be compared, so the text counts as changed and is repainted.
    if (!x || !y) return false;
    // El contenido no se compara: un párrafo que cambia es otro objeto.
    return x->fuente == y->fuente && x->modelado == y->modelado && x->alineacion_h == y->alineacion_h &&
           x->alineacion_v == y->alineacion_v && x->limites == y->limites &&
           x->limites_minimos == y->limites_minimos && x->tamano == y->tamano &&
           x->alto_linea == y->alto_linea && pa->posicion == pb.posicion && pa->color == pb.color &&
           pa->recorte == pb.recorte && pa->transformacion == pb.transformacion;
  }
  if (const auto* ea = std::get_if<d::TextoCapa::Editor>(&a.forma)) {
    const auto& eb = std::get<d::TextoCapa::Editor>(b.forma);
    auto x = ea->editor.lock(), y = eb.editor.lock();
    if (!x || !y) return false;
    return x->fuente == y->fuente && x->limites == y->limites && x->tamano == y->tamano &&
           x->alto_linea == y->alto_linea && ea->posicion == eb.posicion && ea->color == eb.color &&
           ea->recorte == eb.recorte && ea->transformacion == eb.transformacion;
  }
  if (const auto* ca = std::get_if<d::TextoCapa::Cacheado>(&a.forma))
    return *ca == std::get<d::TextoCapa::Cacheado>(b.forma);
  return false;  // un texto crudo no es igual a nada
}

void rects_de_textos(const d::ElementoCapa<d::TextoCapa>& e, const d::Transformacion& t,
                     std::vector<Rectangulo>& salida) {
  for (const auto& texto : e.elementos())
    if (auto v = visibles(texto)) salida.push_back(d::por(*v, t));
}

// --- Primitivas ---

bool primitivas_iguales(const d::ElementoCapa<d::Primitiva>& a, const d::ElementoCapa<d::Primitiva>& b) {
  // Two elements are equal only when both are in the cached form. Live ones and groups compare as
  // different even if nothing changed, so they are damaged on each comparison.
  const auto* x = std::get_if<d::ElementoCapa<d::Primitiva>::Cacheado>(&a.forma);
  const auto* y = std::get_if<d::ElementoCapa<d::Primitiva>::Cacheado>(&b.forma);
  return x && y && x->elementos == y->elementos && x->limites == y->limites &&
         x->transformacion == y->transformacion;
}

void rects_de_primitivas(const d::ElementoCapa<d::Primitiva>& e, std::vector<Rectangulo>& salida) {
  using E = d::ElementoCapa<d::Primitiva>;
  if (const auto* v = std::get_if<E::Vivo>(&e.forma)) {
    salida.push_back(v->elemento.limites());
  } else if (const auto* g = std::get_if<E::Grupo>(&e.forma)) {
    // Each primitive is transformed first and clipped afterwards, so the limits of the group are
    // in the coordinates that result from its transformation.
    for (const auto& p : g->elementos)
      if (auto i = interseccion(d::por(p.limites(), g->transformacion), g->limites)) salida.push_back(*i);
  } else {
    salida.push_back(std::get<E::Cacheado>(e.forma).limites);
  }
}

// --- Imágenes ---

void rect_de_imagen(const d::ImagenCapa& img, std::vector<Rectangulo>& salida) {
  Rectangulo r = img.limites();
  float t = img.rotacion();
  float c = std::cos(t), s = std::sin(t);
  // Size of the upright box that encloses the rotated image, which keeps its centre. An image of
  // 100 × 20 turned a quarter has cosine 0 and sine 1, so the box is 20 × 100. The absolute values
  // keep the size positive for any angle.
  float w = std::fabs(r.ancho * c) + std::fabs(r.alto * s);
  float h = std::fabs(r.ancho * s) + std::fabs(r.alto * c);
  float cx = r.x + r.ancho / 2, cy = r.y + r.alto / 2;
  salida.push_back(crecer({cx - w / 2, cy - h / 2, w, h}, 1));
}

}  // namespace

std::vector<Rectangulo> danos_de_capa(const CapaDibujo& p, const CapaDibujo& c) {
  // With different limits the contents are not compared at all: the two whole areas already cover
  // them.
  if (!(p.limites == c.limites)) return {p.limites, c.limites};
  std::vector<Rectangulo> salida;

  // Quads are clipped to the current limits, which at this point equal the previous ones.
  por_elementos<d::CuadroConFondo>(
      p.cuadros, c.cuadros, [](const auto& x, const auto& y) { return x == y; },
      [&](const d::CuadroConFondo& q, std::vector<Rectangulo>& s) { rect_de_cuadro(q, c.limites, s); },
      salida);

  using ET = d::ElementoCapa<d::TextoCapa>;
  por_parejas<ET>(
      p.textos, c.textos,
      [](const ET& x, const ET& y, std::vector<Rectangulo>& s) {
        // Los rectángulos de los dos lados van por la transformación previa.
        d::Transformacion t = x.transformacion();
        // visibles applies the transformation of the text itself, and t, that of the element
        // around it, goes on top.
        por_elementos<d::TextoCapa>(
            x.elementos(), y.elementos(), textos_iguales,
            [&](const d::TextoCapa& texto, std::vector<Rectangulo>& s2) {
              if (auto v = visibles(texto)) s2.push_back(d::por(*v, t));
            },
            s);
      },
      [](const ET& e, std::vector<Rectangulo>& s) { rects_de_textos(e, e.transformacion(), s); }, salida);

  por_elementos<d::ElementoCapa<d::Primitiva>>(p.primitivas, c.primitivas, primitivas_iguales,
                                                rects_de_primitivas, salida);

  por_elementos<d::ImagenCapa>(
      p.imagenes, c.imagenes, [](const auto& x, const auto& y) { return x == y; }, rect_de_imagen, salida);
  return salida;
}

std::vector<Rectangulo> danos_entre_marcos(std::span<const CapaDibujo> previas,
                                           std::span<const CapaDibujo> actuales) {
  std::vector<Rectangulo> salida;
  por_parejas<CapaDibujo>(
      previas, actuales,
      [](const CapaDibujo& a, const CapaDibujo& b, std::vector<Rectangulo>& s) {
        // The layer returns its own vector, which is appended here so that damage stays in layer
        // order.
        auto r = danos_de_capa(a, b);
        s.insert(s.end(), r.begin(), r.end());
      },
      [](const CapaDibujo& capa, std::vector<Rectangulo>& s) { s.push_back(capa.limites); }, salida);
  return salida;
}

std::vector<Rectangulo> agrupar_danos(std::vector<Rectangulo> rs, const Rectangulo& limites) {
  // Sorting by the distance from the centre to the origin tends to place nearby rectangles next to
  // each other, which matters because merging below only looks at consecutive ones.
  auto distancia = [](const Rectangulo& r) {
    float cx = r.x + r.ancho / 2, cy = r.y + r.alto / 2;
    return std::sqrt(cx * cx + cy * cy);
  };
  // Orden total: una distancia NaN va al final.
  std::stable_sort(rs.begin(), rs.end(), [&](const Rectangulo& a, const Rectangulo& b) {
    float da = distancia(a), db = distancia(b);
    if (std::isnan(da) || std::isnan(db)) return !std::isnan(da) && std::isnan(db);
    return da < db;
  });
  std::vector<Rectangulo> salida;
  std::optional<Rectangulo> actual;
  for (const Rectangulo& r : rs) {
    auto i = interseccion(r, limites);
    // Pieces under one unit wide or high after clipping are dropped, as are those outside the
    // limits.
    if (!i || i->ancho < 1 || i->alto < 1) continue;
    if (!actual) {
      actual = *i;
      continue;
    }
    Rectangulo u = union_de(*actual, *i);
    // The difference is the area the union adds. Two 100 × 100 squares at x = 0 and x = 300 give
    // 40000 − 20000 = 20000 and are merged; at x = 301 it is 20100 and they stay apart. Overlap
    // lowers the value, even below zero. A rectangle already sent to the output is not
    // reconsidered.
    if (area(u) - area(*actual) - area(*i) <= 20000) {
      actual = u;
    } else {
      salida.push_back(*actual);
      actual = *i;
    }
  }
  // The last group is still pending when the loop ends; with no usable input the result is empty.
  if (actual) salida.push_back(*actual);
  return salida;
}

}  // namespace pincel
