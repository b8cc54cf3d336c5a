// Texto, filas y columnas, contenedores, espacios, pilas de capas, la capa
// opaca, la regla, el SVG y el área del ratón.
#include <algorithm>
#include <cmath>

#include "telar/widgets.hpp"

namespace telar {

namespace d = telar::dibujo;

namespace {

// Lays out, draws and routes events for the basic building blocks: text, rows and columns, boxes,
// layers, rules, vector images and mouse areas. maquetar receives limits and returns a node at the
// origin, which the parent then moves into place; dibujar and evento later walk the same nodes.
// Children, tree entries and nodes are matched by index, so their order must agree across those
// passes. Containers forward events to their children and report whether one was captured, and
// Pila and Opaco use that answer to keep the mouse from layers underneath.
bool solapan(const Rectangulo& a, const Rectangulo& b) {
  return a.x < b.x + b.ancho && b.x < a.x + a.ancho && a.y < b.y + b.alto && b.y < a.y + a.alto;
}

// Offset of a piece within its free space. A negative space is accepted: with -20, Centro gives
// -10 and the piece overflows equally on both sides.
float alinear(Alineacion a, float libre) {
  switch (a) {
    case Alineacion::Inicio: return 0;
    case Alineacion::Centro: return libre / 2;
    case Alineacion::Fin: return libre;
  }
  return 0;
}

// Separates mouse events, which a covering layer can withhold from those below, from the rest,
// which Pila gives to each layer.
bool es_de_raton(const Evento& e) {
  return std::holds_alternative<Evento::RatonMovido>(e.forma) || std::holds_alternative<Evento::BotonPulsado>(e.forma) ||
         std::holds_alternative<Evento::BotonSoltado>(e.forma) || std::holds_alternative<Evento::Rueda>(e.forma) ||
         std::holds_alternative<Evento::RatonFuera>(e.forma);
}

}  // namespace

// Texto

Nodo Texto::maquetar(Contexto& cx, Arbol&, const Limites& l) {
  const Limites lim = l.con_ancho(ancho_);
  d::ClaveTexto k;
  k.contenido = contenido_;
  k.fuente = fuente_;
  k.tamano = tamano_;
  k.alto_linea = tamano_ * alto_linea_;
  // The maximum width limits the lines, while the height stays unbounded so that the text can
  // report how much it needs.
  k.limites = {lim.max.ancho, kInfinito};
  k.alineacion_h = alineacion_;
  // The layout is kept for dibujar, which draws nothing if maquetar has not run.
  maquetado_ = &cx.textos.obtener(k);
  Nodo n;
  // Rounding the width up keeps the box from being a fraction narrower than the text it holds.
  const Tamano t = lim.resolver(ancho_, Longitud::encoger(), {std::ceil(maquetado_->ancho), maquetado_->alto});
  n.limites = {0, 0, t.ancho, t.alto};
  return n;
}

void Texto::dibujar(Contexto&, const Arbol&, const Nodo& n, Pintor& p, const Heredado& h, Cursor) const {
  if (!maquetado_) return;
  float x = n.limites.x;
  // The box may be wider than the text, so the alignment is applied here. A text of 120 in a box
  // of 200 starts at 40 when centred and at 80 when aligned to the right.
  const float libre = n.limites.ancho - maquetado_->ancho;
  if (alineacion_ == d::AlineacionH::Centro) x += libre / 2;
  else if (alineacion_ == d::AlineacionH::Derecha) x += libre;
  // A colour of its own wins over the inherited one, which a Contenedor above may have replaced.
  p.texto(*maquetado_, {x, n.limites.y}, color_ ? *color_ : h.texto, n.limites);
}

void Texto::recorrer(Arbol& a, const Nodo& n, const Visitante& v) { v({"texto", nullptr, contenido_, n.limites, &a}); }

// Filas y columnas

std::vector<Widget*> Flex::hijos() {
  std::vector<Widget*> r;
  r.reserve(hijos_.size());
  for (auto& h : hijos_) r.push_back(h.get());
  return r;
}

// Works in three passes: children with their own size first, then those that fill the main axis
// share what is left, and last those that fill the cross axis are laid out again once its size is
// known. A child may therefore be laid out twice in one call, and its second node replaces the
// first.
Nodo Flex::maquetar(Contexto& cx, Arbol& a, const Limites& l) {
  const Limites lim = l.con_ancho(ancho_).con_alto(alto_).con_ancho_maximo(ancho_maximo_);
  const Limites dentro = lim.reducir(relleno_);
  // These three helpers swap width and height according to vertical_, so the rest of the method is
  // written once for rows and columns. tam is the inverse of the other two.
  auto principal = [&](const Tamano& t) { return vertical_ ? t.alto : t.ancho; };
  auto cruzado = [&](const Tamano& t) { return vertical_ ? t.ancho : t.alto; };
  auto tam = [&](float p, float c) { return vertical_ ? Tamano{c, p} : Tamano{p, c}; };
  const float max_p = principal(dentro.max), max_c = cruzado(dentro.max);
  const std::size_t n = hijos_.size();
  Nodo nodo;
  nodo.hijos.resize(n);
  // The gaps are set aside before any child is measured; n - 1 is guarded because n is unsigned
  // and would wrap at 0.
  float disponible = max_p - espacio_ * static_cast<float>(n > 0 ? n - 1 : 0);
  float factores = 0, max_cruzado = 0;
  auto long_p = [&](Widget& w) { return vertical_ ? w.alto() : w.ancho(); };
  auto long_c = [&](Widget& w) { return vertical_ ? w.ancho() : w.alto(); };
  for (std::size_t i = 0; i < n; ++i) {
    Widget& w = hijos_[i].widget();
    // With an infinite main axis there is no remainder to share, so a filling child is measured
    // like the others. The same condition is repeated in the second pass, and the two must match
    // or a child would be left without a node or laid out twice.
    if (long_p(w).llena() && std::isfinite(max_p)) {
      factores += long_p(w).factor();
      continue;
    }
    // Each child may use what the earlier ones left, down to 0, so a child near the end can be
    // squeezed when space runs out.
    Limites lh = Limites::hasta(tam(std::max(0.0f, disponible), max_c));
    nodo.hijos[i] = w.maquetar(cx, a.hijos[i], lh);
    disponible -= principal({nodo.hijos[i].limites.ancho, nodo.hijos[i].limites.alto});
    max_cruzado = std::max(max_cruzado, cruzado({nodo.hijos[i].limites.ancho, nodo.hijos[i].limites.alto}));
  }
  const float sobrante = std::max(0.0f, disponible);
  if (factores > 0)
    for (std::size_t i = 0; i < n; ++i) {
      Widget& w = hijos_[i].widget();
      if (!(long_p(w).llena() && std::isfinite(max_p))) continue;
      // Shares the remainder by factor. With 420 available, two gaps of 10, one child of 100 and
      // two fillers of factors 1 and 2, 300 remain and they receive 100 and 200.
      const float parte = sobrante * long_p(w).factor() / factores;
      // Minimum and maximum are equal along the main axis, which fixes the share; across it the
      // child may still choose its size.
      Limites lh{tam(parte, 0), tam(parte, max_c)};
      nodo.hijos[i] = w.maquetar(cx, a.hijos[i], lh);
      max_cruzado = std::max(max_cruzado, cruzado({nodo.hijos[i].limites.ancho, nodo.hijos[i].limites.alto}));
    }
  // El tamaño propio y, con él, los hijos que llenan el eje cruzado.
  float largo = 0;
  for (std::size_t i = 0; i < n; ++i) largo += principal({nodo.hijos[i].limites.ancho, nodo.hijos[i].limites.alto});
  largo += espacio_ * static_cast<float>(n > 0 ? n - 1 : 0);
  const Tamano contenido = tam(largo, max_cruzado);
  const Tamano propio = lim.resolver(ancho_, alto_, {contenido.ancho + relleno_.horizontal(), contenido.alto + relleno_.vertical()});
  // The final inner size across the axis, after the container's own lengths and limits. It can
  // exceed the largest child, so this pass has to wait until now.
  const float cruz = cruzado({propio.ancho - relleno_.horizontal(), propio.alto - relleno_.vertical()});
  for (std::size_t i = 0; i < n; ++i) {
    Widget& w = hijos_[i].widget();
    if (!long_c(w).llena()) continue;
    const float p = principal({nodo.hijos[i].limites.ancho, nodo.hijos[i].limites.alto});
    // A child that already measures exactly this is not laid out again.
    if (cruzado({nodo.hijos[i].limites.ancho, nodo.hijos[i].limites.alto}) == cruz) continue;
    // Both axes are fixed here, so stretching the child across does not alter the length already
    // counted in largo.
    Limites lh{tam(p, cruz), tam(p, cruz)};
    nodo.hijos[i] = w.maquetar(cx, a.hijos[i], lh);
  }
  // Positions are assigned last because laying a child out again returns a node at the origin and
  // would lose an earlier translation.
  float pos = vertical_ ? relleno_.arriba : relleno_.izquierda;
  for (std::size_t i = 0; i < n; ++i) {
    Nodo& h = nodo.hijos[i];
    const float c = cruzado({h.limites.ancho, h.limites.alto});
    const float off = alinear(alineacion_, cruz - c);
    if (vertical_) h.trasladar(relleno_.izquierda + off, pos);
    else h.trasladar(pos, relleno_.arriba + off);
    pos += principal({h.limites.ancho, h.limites.alto}) + espacio_;
  }
  nodo.limites = {0, 0, propio.ancho, propio.alto};
  return nodo;
}

void Flex::dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const {
  const Rectangulo vis = p.visible();
  // Children out of view are skipped. Those with zero width or height are drawn anyway, since the
  // overlap test can reject them at an edge even though they may paint something beyond their box.
  for (std::size_t i = 0; i < hijos_.size(); ++i)
    if (solapan(n.hijos[i].limites, vis) || n.hijos[i].limites.ancho == 0 || n.hijos[i].limites.alto == 0)
      hijos_[i].widget().dibujar(cx, a.hijos[i], n.hijos[i], p, h, c);
}

// The event goes to each child even after one has captured it, so that a sibling can clear its
// hover or its focus. The result tells whether at least one captured it.
Captura Flex::evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) {
  Captura r = Captura::Ignorado;
  for (std::size_t i = 0; i < hijos_.size(); ++i)
    if (hijos_[i].widget().evento(cx, a.hijos[i], n.hijos[i], e, c, ef) == Captura::Capturado) r = Captura::Capturado;
  return r;
}

void Flex::recorrer(Arbol& a, const Nodo& n, const Visitante& v) {
  v({vertical_ ? "columna" : "fila", nullptr, {}, n.limites, &a});
  recorrer_hijos(hijos(), a, n, v);
}

void Flex::superposiciones(Contexto& cx, Arbol& a, const Nodo& n, std::vector<std::unique_ptr<Superposicion>>& s) {
  superposiciones_hijos(hijos(), cx, a, n, s);
}

// Contenedor

Nodo Contenedor::maquetar(Contexto& cx, Arbol& a, const Limites& l) {
  Limites lim = l.con_ancho(ancho_).con_alto(alto_).con_ancho_maximo(ancho_maximo_);
  // The height cap applies after the other limits but does not go below the minimum, so the range
  // stays valid. A minimum of 50 with a cap of 30 gives 50.
  lim.max.alto = std::max(lim.min.alto, std::min(lim.max.alto, alto_maximo_));
  const Limites dentro = lim.reducir(relleno_);
  // The child gets a maximum but no minimum, so a container with a larger minimum leaves free
  // space for alignment instead of stretching it.
  Nodo hijo = contenido_.widget().maquetar(cx, a.hijos[0], Limites::hasta(dentro.max));
  const Tamano propio = lim.resolver(ancho_, alto_,
                                     {hijo.limites.ancho + relleno_.horizontal(), hijo.limites.alto + relleno_.vertical()});
  // Free space once padding and child are discounted. A box of 200 with 20 of padding and a child
  // of 100 leaves 80, so Centro moves the child 40 beyond the left padding.
  const float libre_x = propio.ancho - relleno_.horizontal() - hijo.limites.ancho;
  const float libre_y = propio.alto - relleno_.vertical() - hijo.limites.alto;
  hijo.trasladar(relleno_.izquierda + alinear(alinear_x_, libre_x), relleno_.arriba + alinear(alinear_y_, libre_y));
  Nodo n;
  n.limites = {0, 0, propio.ancho, propio.alto};
  n.hijos.push_back(std::move(hijo));
  return n;
}

void Contenedor::dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const {
  // A copy, so that a change of text colour reaches this child's subtree and not the siblings of
  // the container.
  Heredado hh = h;
  if (estilo_) {
    const AspectoCaja caja = estilo_(cx.tema);
    // A box with no background, border or visible shadow issues no drawing. If there is just a
    // border or a shadow, the background is fully transparent.
    if (caja.fondo || caja.borde.ancho > 0 || caja.sombra.color.a > 0) {
      d::Cuadro q;
      q.limites = n.limites;
      q.borde = caja.borde;
      q.sombra = caja.sombra;
      p.cuadro(q, caja.fondo ? *caja.fondo : d::Fondo::de_color({0, 0, 0, 0}));
    }
    if (caja.texto) hh.texto = *caja.texto;
  }
  contenido_.widget().dibujar(cx, a.hijos[0], n.hijos[0], p, hh, c);
}

Captura Contenedor::evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) {
  return contenido_.widget().evento(cx, a.hijos[0], n.hijos[0], e, c, ef);
}

void Contenedor::recorrer(Arbol& a, const Nodo& n, const Visitante& v) {
  v({"contenedor", nullptr, {}, n.limites, &a});
  recorrer_hijos(hijos(), a, n, v);
}

void Contenedor::superposiciones(Contexto& cx, Arbol& a, const Nodo& n, std::vector<std::unique_ptr<Superposicion>>& s) {
  superposiciones_hijos(hijos(), cx, a, n, s);
}

// Espacio

Nodo Espacio::maquetar(Contexto&, Arbol&, const Limites& l) {
  // The natural size is 0 by 0, so the space comes from its lengths and from the minimum of the
  // limits.
  const Tamano t = l.resolver(ancho_, alto_, {0, 0});
  return {{0, 0, t.ancho, t.alto}, {}};
}

// Pila

std::vector<Widget*> Pila::hijos() {
  std::vector<Widget*> r;
  for (auto& c : capas_) r.push_back(c.get());
  return r;
}

Nodo Pila::maquetar(Contexto& cx, Arbol& a, const Limites& l) {
  Nodo n;
  // Without layers the node is empty and has no children, and the loops in dibujar and evento do
  // nothing either.
  if (capas_.empty()) return n;
  const Limites lim = l.con_ancho(ancho_).con_alto(alto_);
  // The first layer decides the size of the stack; the others can fill that size but do not
  // enlarge it.
  Nodo base = capas_[0].widget().maquetar(cx, a.hijos[0], lim);
  const Tamano propio = lim.resolver(ancho_, alto_, {base.limites.ancho, base.limites.alto});
  n.limites = {0, 0, propio.ancho, propio.alto};
  n.hijos.push_back(std::move(base));
  // The upper layers start from a minimum of 0, so a small one keeps its natural size at the
  // origin of the stack unless it positions its own content.
  for (std::size_t i = 1; i < capas_.size(); ++i)
    n.hijos.push_back(capas_[i].widget().maquetar(cx, a.hijos[i], Limites{{0, 0}, propio}));
  return n;
}

void Pila::dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const {
  // Cada capa, en su capa del renderizador: lo de encima tapa los textos de
  // debajo. El ratón solo está en la capa de más arriba que lo tiene.
  std::vector<Cursor> cursores(capas_.size(), c);
  for (std::size_t i = 0; i < capas_.size(); ++i) {
    // The first layer paints in the layer already open; the following ones open their own, limited
    // to the stack, and close it before the next begins.
    if (i > 0) p.abrir_capa(n.limites);
    capas_[i].widget().dibujar(cx, a.hijos[i], n.hijos[i], p, h, cursores[i]);
    if (i > 0) p.cerrar_capa();
  }
}

Captura Pila::evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) {
  Captura r = Captura::Ignorado;
  const bool raton = es_de_raton(e);
  // From top to bottom, the reverse of the drawing order, so the layer seen on top answers first.
  // The decrement inside the condition lets an unsigned index reach 0 and stop.
  for (std::size_t i = capas_.size(); i-- > 0;) {
    // Las de debajo de una capa que se quedó el ratón lo ven fuera.
    const Cursor ci = raton && r == Captura::Capturado ? Cursor{} : c;
    // After a capture, presses, releases and the wheel do not reach the lower layers. Movement
    // does, with an empty cursor, so that they can drop a hover they had. Keyboard and text events
    // are not withheld.
    if (raton && r == Captura::Capturado && !std::holds_alternative<Evento::RatonMovido>(e.forma)) continue;
    if (capas_[i].widget().evento(cx, a.hijos[i], n.hijos[i], e, ci, ef) == Captura::Capturado) r = Captura::Capturado;
  }
  return r;
}

void Pila::recorrer(Arbol& a, const Nodo& n, const Visitante& v) {
  v({"pila", nullptr, {}, n.limites, &a});
  recorrer_hijos(hijos(), a, n, v);
}

void Pila::superposiciones(Contexto& cx, Arbol& a, const Nodo& n, std::vector<std::unique_ptr<Superposicion>>& s) {
  superposiciones_hijos(hijos(), cx, a, n, s);
}

// Opaco

Nodo Opaco::maquetar(Contexto& cx, Arbol& a, const Limites& l) { return maquetar_envuelto(contenido_, cx, a, l); }

void Opaco::dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const {
  dibujar_envuelto(contenido_, cx, a, n, p, h, c);
}

Captura Opaco::evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) {
  // The content is asked first and reacts normally; afterwards a mouse event over the box counts
  // as captured even if the content ignored it, which is what stops it in a Pila. Events from the
  // keyboard keep the content's own answer.
  const Captura r = contenido_.widget().evento(cx, a.hijos[0], n.hijos[0], e, c, ef);
  if (es_de_raton(e) && c.sobre(n.limites)) return Captura::Capturado;
  return r;
}

void Opaco::recorrer(Arbol& a, const Nodo& n, const Visitante& v) {
  v({"opaco", nullptr, {}, n.limites, &a});
  recorrer_hijos(hijos(), a, n, v);
}

void Opaco::superposiciones(Contexto& cx, Arbol& a, const Nodo& n, std::vector<std::unique_ptr<Superposicion>>& s) {
  superposiciones_hijos(hijos(), cx, a, n, s);
}

// Regla

Nodo Regla::maquetar(Contexto&, Arbol&, const Limites& l) {
  // Fills the width offered and takes its thickness as height.
  const Tamano t = l.resolver(Longitud::llenar(), Longitud::fija(grosor_), {0, grosor_});
  return {{0, 0, t.ancho, t.alto}, {}};
}

void Regla::dibujar(Contexto& cx, const Arbol&, const Nodo& n, Pintor& p, const Heredado&, Cursor) const {
  // The line is at least 1 thick and centred in the height received. A thickness of 1 in a height
  // of 9 is drawn 4 below the top.
  const float y = n.limites.y + (n.limites.alto - std::max(1.0f, grosor_)) / 2;
  p.cuadro({n.limites.x, y, n.limites.ancho, std::max(1.0f, grosor_)}, estilo_(cx.tema));
}

// SVG

Svg svg_de_bytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  // FNV-1a de los bytes: los mismos bytes, el mismo id.
  std::uint64_t h = 1469598103934665603ull;
  // Null bytes leave the hash at its initial value, the same id as an empty vector. The hash is
  // computed before the pointer is moved into the handle, since it cannot be read afterwards.
  if (bytes)
    for (std::uint8_t b : *bytes) h = (h ^ b) * 1099511628211ull;
  d::ManejadorSvg m;
  m.id = h;
  m.origen.fuente = d::Bytes(std::move(bytes));
  return Svg(std::move(m));
}

Nodo Svg::maquetar(Contexto& cx, Arbol&, const Limites& l) {
  std::pair<std::uint32_t, std::uint32_t> dim{0, 0};
  if (cx.renderizador) dim = cx.renderizador->dimensiones_svg(svg_);
  float w = static_cast<float>(dim.first), h = static_cast<float>(dim.second);
  // Without a renderer, or with a drawing that reports no size, a square of 16 is used; this also
  // prevents the divisions below from dividing by 0.
  if (w <= 0 || h <= 0) w = h = 16;
  // Con un lado fijo, el otro guarda la proporción.
  if (ancho_.tipo == Longitud::Tipo::Fija && alto_.tipo != Longitud::Tipo::Fija) {
    // The other side is calculated before overwriting this one, because the ratio needs the
    // original value. A drawing of 48 by 24 with a fixed width of 96 becomes 96 by 48. With both
    // sides fixed the ratio is not kept.
    h = h * ancho_.valor / w;
    w = ancho_.valor;
  } else if (alto_.tipo == Longitud::Tipo::Fija && ancho_.tipo != Longitud::Tipo::Fija) {
    w = w * alto_.valor / h;
    h = alto_.valor;
  }
  const Tamano t = l.resolver(ancho_, alto_, {w, h});
  return {{0, 0, t.ancho, t.alto}, {}};
}

void Svg::dibujar(Contexto& cx, const Arbol&, const Nodo& n, Pintor& p, const Heredado&, Cursor c) const {
  // Without a style the tint stays empty, which differs from passing a transparent colour.
  std::optional<Color> tinte;
  if (estilo_) tinte = estilo_(cx.tema, c.sobre(n.limites));
  p.svg(svg_, tinte, n.limites, opacidad_, n.limites);
}

void Svg::recorrer(Arbol& a, const Nodo& n, const Visitante& v) { v({"imagen", nullptr, {}, n.limites, &a}); }

// Área del ratón

struct EstadoAreaRaton : EstadoWidget {
  // Whether the pointer was inside at the last movement handled, so that entering and leaving are
  // published once per crossing rather than on each movement.
  bool encima = false;
};

std::unique_ptr<EstadoWidget> AreaRaton::estado_nuevo() const { return std::make_unique<EstadoAreaRaton>(); }

Nodo AreaRaton::maquetar(Contexto& cx, Arbol& a, const Limites& l) { return maquetar_envuelto(contenido_, cx, a, l); }

void AreaRaton::dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const {
  dibujar_envuelto(contenido_, cx, a, n, p, h, c);
}

Captura AreaRaton::evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) {
  // The content goes first: a button inside that captures the press prevents the area from
  // publishing its own message.
  if (contenido_.widget().evento(cx, a.hijos[0], n.hijos[0], e, c, ef) == Captura::Capturado) return Captura::Capturado;
  auto& st = a.de<EstadoAreaRaton>();
  const bool sobre = c.sobre(n.limites);
  if (std::holds_alternative<Evento::RatonMovido>(e.forma) || std::holds_alternative<Evento::RatonFuera>(e.forma)) {
    if (sobre != st.encima) {
      // The state changes before publishing, and it changes even if there is no message for that
      // crossing.
      st.encima = sobre;
      if (sobre && al_entrar_) ef.publicar(*al_entrar_);
      if (!sobre && al_salir_) ef.publicar(*al_salir_);
    }
    // Entering and leaving do not capture, so areas that overlap or contain one another can each
    // follow the pointer.
    return Captura::Ignorado;
  }
  // From here on the area handles buttons, and they count just when the pointer is over it.
  if (!sobre) return Captura::Ignorado;
  if (const auto* b = std::get_if<Evento::BotonPulsado>(&e.forma)) {
    // A button without a message is not captured and remains available to whoever is behind.
    if (b->boton == BotonRaton::Izquierdo && al_pulsar_) {
      ef.publicar(*al_pulsar_);
      return Captura::Capturado;
    }
    if (b->boton == BotonRaton::Derecho && al_derecho_) {
      ef.publicar(*al_derecho_);
      return Captura::Capturado;
    }
  }
  // A release needs no earlier press in this area: letting go over it is enough, which also covers
  // a drag begun elsewhere.
  if (const auto* b = std::get_if<Evento::BotonSoltado>(&e.forma); b && b->boton == BotonRaton::Izquierdo && al_soltar_) {
    ef.publicar(*al_soltar_);
    return Captura::Capturado;
  }
  return Captura::Ignorado;
}

void AreaRaton::recorrer(Arbol& a, const Nodo& n, const Visitante& v) {
  v({"area_raton", nullptr, {}, n.limites, &a});
  recorrer_hijos(hijos(), a, n, v);
}

void AreaRaton::superposiciones(Contexto& cx, Arbol& a, const Nodo& n, std::vector<std::unique_ptr<Superposicion>>& s) {
  superposiciones_hijos(hijos(), cx, a, n, s);
}

}  // namespace telar
