// Limites, nodos, el pintor, la caché de textos y la reconciliación del
// árbol de estado.
#include <algorithm>
#include <map>

#include "telar/widget.hpp"

namespace telar {

namespace d = telar::dibujo;

// Only a fixed length changes the limits. It is brought into the current range and becomes both
// minimum and maximum, which leaves the width no freedom: with 0..300, a fixed 500 gives 300..300.
Limites Limites::con_ancho(Longitud l) const {
  Limites r = *this;
  if (l.tipo == Longitud::Tipo::Fija) {
    const float v = std::clamp(l.valor, min.ancho, max.ancho);
    r.min.ancho = r.max.ancho = v;
  }
  return r;
}

Limites Limites::con_alto(Longitud l) const {
  Limites r = *this;
  if (l.tipo == Longitud::Tipo::Fija) {
    const float v = std::clamp(l.valor, min.alto, max.alto);
    r.min.alto = r.max.alto = v;
  }
  return r;
}

// The cap never goes under the minimum, so the range stays valid: with 100..400 and m = 50 the
// result is 100..100.
Limites Limites::con_ancho_maximo(float m) const {
  Limites r = *this;
  r.max.ancho = std::max(r.min.ancho, std::min(r.max.ancho, m));
  return r;
}

// Both bounds shrink and stop at 0: a horizontal padding of 60 turns a width range of 50..200 into
// 0..140. An infinite maximum stays infinite.
Limites Limites::reducir(const Relleno& p) const {
  Limites r;
  r.min = {std::max(0.0f, min.ancho - p.horizontal()), std::max(0.0f, min.alto - p.vertical())};
  r.max = {std::max(0.0f, max.ancho - p.horizontal()), std::max(0.0f, max.alto - p.vertical())};
  return r;
}

Tamano Limites::ajustar(Tamano t) const {
  // std::clamp needs its upper bound to be no lower than the lower one. The inner max guarantees
  // it, and the minimum wins if the limits cross.
  return {std::clamp(t.ancho, min.ancho, std::max(min.ancho, max.ancho)),
          std::clamp(t.alto, min.alto, std::max(min.alto, max.alto))};
}

Tamano Limites::resolver(Longitud ancho, Longitud alto, Tamano contenido) const {
  auto eje = [](Longitud l, float c, float mn, float mx) {
    float v = c;
    switch (l.tipo) {
      case Longitud::Tipo::Llenar:
      case Longitud::Tipo::Porcion:
        // Filling takes the whole maximum. An axis without an end has nothing to fill, so the size
        // of the content is used there instead of infinity.
        v = std::isfinite(mx) ? mx : c;
        break;
      case Longitud::Tipo::Fija:
        v = l.valor;
        break;
      case Longitud::Tipo::Encoger:
        v = c;
        break;
    }
    return std::clamp(v, mn, std::max(mn, mx));
  };
  return {eje(ancho, contenido.ancho, min.ancho, max.ancho), eje(alto, contenido.alto, min.alto, max.alto)};
}

// Rectangles in the tree do not hang from their parent's position, so moving a node means moving
// its whole subtree by the same amount.
void Nodo::trasladar(float dx, float dy) {
  limites.x += dx;
  limites.y += dy;
  for (Nodo& h : hijos) h.trasladar(dx, dy);
}

// Pintor

void Pintor::cuadro(const d::Cuadro& c, const d::Fondo& f) { pila_.actual().agregar_cuadro(c, f, t_); }

void Pintor::cuadro(Rectangulo r, Color fondo, float radio, d::Borde borde) {
  // A transparent background still goes through when there is a border to paint. Only when both
  // are missing is nothing added.
  if (fondo.a <= 0 && borde.ancho <= 0) return;
  d::Cuadro c;
  c.limites = r;
  c.borde = borde;
  // With radius 0 the radii that came inside the border are kept.
  if (radio > 0) c.borde.radios = {radio, radio, radio, radio};
  cuadro(c, d::Fondo::de_color(fondo));
}

void Pintor::texto(const escritura::Maquetacion& m, Punto pos, Color color, Rectangulo recorte) {
  if (!m.parrafo || color.a <= 0) return;
  if (vivos_) vivos_->push_back(m.parrafo);
  d::TextoCapa::Parrafo p;
  p.parrafo = m.parrafo;
  p.limites_minimos = m.parrafo->limites_minimos;
  p.posicion = pos;
  p.color = color;
  p.recorte = recorte;
  // Position and clip stay in local coordinates and the transform travels with the paragraph. For
  // an SVG, both rectangles are transformed before they are stored.
  p.transformacion = t_;
  d::ElementoCapa<d::TextoCapa> e;
  e.forma = d::ElementoCapa<d::TextoCapa>::Vivo{d::TextoCapa{std::move(p)}};
  pila_.actual().textos.push_back(std::move(e));
}

void Pintor::svg(const d::ManejadorSvg& svg, std::optional<Color> tinte, Rectangulo limites, float opacidad,
                 Rectangulo recorte) {
  d::ImagenCapa::Vectorial v;
  v.svg = svg;
  v.tinte = tinte;
  v.opacidad = opacidad;
  v.limites = d::por(limites, t_);
  v.recorte = d::por(recorte, t_);
  pila_.actual().imagenes.push_back({std::move(v)});
}

void Pintor::abrir_capa(Rectangulo limites) { pila_.abrir_capa(d::por(limites, t_)); }
void Pintor::cerrar_capa() { pila_.cerrar_capa(); }
// Writes straight into the translation of the matrix, so the shift is not scaled by what the
// matrix already holds. It affects only what is painted afterwards; the opposite shift undoes it.
void Pintor::trasladar(float dx, float dy) {
  t_.m[12] += dx;
  t_.m[13] += dy;
}

// Caché de textos

std::size_t CacheTextos::Hash::operator()(const d::ClaveTexto& c) const {
  std::size_t h = std::hash<std::string>{}(c.contenido);
  // Order counts in this mix, so swapped values give different hashes in general. A field hashed
  // here must also count in the equality of keys, or equal keys could have different hashes.
  auto mezclar = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  mezclar(std::hash<std::string>{}(c.fuente.familia));
  mezclar(c.fuente.peso);
  mezclar(std::hash<float>{}(c.tamano));
  mezclar(std::hash<float>{}(c.alto_linea));
  mezclar(std::hash<float>{}(c.limites.ancho));
  mezclar(static_cast<std::size_t>(c.alineacion_h));
  return h;
}

// Lays the text out only when the key is new, and marks the entry so that the next recortar()
// keeps it. The reference points into the cache: don't hold it across recortar().
const escritura::Maquetacion& CacheTextos::obtener(const d::ClaveTexto& clave) {
  auto it = entradas_.find(clave);
  if (it == entradas_.end()) it = entradas_.emplace(clave, Entrada{motor_.maquetar(clave), true}).first;
  it->second.usada = true;
  return it->second.m;
}

void CacheTextos::recortar() {
  // Lo que sigue en el cuadro dibujado (alguien más tiene el párrafo) se
  // queda aunque esta pasada no lo maquetara.
  std::erase_if(entradas_, [](const auto& e) { return !e.second.usada && e.second.m.parrafo.use_count() <= 1; });
  // The marks are cleared after the removal, so each pass starts anew. A text asked for once
  // survives the first recortar() and goes in the second, unless it is asked for again or its
  // paragraph is held elsewhere.
  for (auto& [k, e] : entradas_) e.usada = false;
}

// Recorrido por omisión

void Widget::recorrer(Arbol& a, const Nodo& n, const Visitante& v) {
  v({"widget", id(), {}, n.limites, &a});
}

void Widget::superposiciones(Contexto&, Arbol&, const Nodo&, std::vector<std::unique_ptr<Superposicion>>&) {}

void Widget::completar(Contexto& cx, Arbol& a, Nodo& n, const Rectangulo& visible) {
  completar_hijos(hijos(), cx, a, n, visible);
}

// Widgets, states and nodes are paired by index, and the shortest list sets the end. A null widget
// is skipped but keeps its index, so the ones after it stay paired.
void completar_hijos(std::vector<Widget*> hijos, Contexto& cx, Arbol& a, Nodo& n, const Rectangulo& visible) {
  for (std::size_t i = 0; i < hijos.size() && i < a.hijos.size() && i < n.hijos.size(); ++i)
    if (hijos[i]) hijos[i]->completar(cx, a.hijos[i], n.hijos[i], visible);
}

void recorrer_hijos(std::vector<Widget*> hijos, Arbol& a, const Nodo& n, const Visitante& v) {
  for (std::size_t i = 0; i < hijos.size() && i < a.hijos.size() && i < n.hijos.size(); ++i)
    if (hijos[i]) hijos[i]->recorrer(a.hijos[i], n.hijos[i], v);
}

void superposiciones_hijos(std::vector<Widget*> hijos, Contexto& cx, Arbol& a, const Nodo& n,
                           std::vector<std::unique_ptr<Superposicion>>& s) {
  for (std::size_t i = 0; i < hijos.size() && i < a.hijos.size() && i < n.hijos.size(); ++i)
    if (hijos[i]) hijos[i]->superposiciones(cx, a.hijos[i], n.hijos[i], s);
}

// The state in a.hijos[0] must exist already: reconciliar() creates it when the wrapper returns
// its child from hijos(). The child's node goes to n.hijos[0], where dibujar_envuelto() looks for
// it.
Nodo maquetar_envuelto(const Elemento& hijo, Contexto& cx, Arbol& a, const Limites& l) {
  Nodo h = hijo.widget().maquetar(cx, a.hijos[0], l);
  Nodo n;
  n.limites = h.limites;
  n.hijos.push_back(std::move(h));
  return n;
}

void dibujar_envuelto(const Elemento& hijo, Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h,
                      Cursor c) {
  hijo.widget().dibujar(cx, a.hijos[0], n.hijos[0], p, h, c);
}

// Reconciliación

namespace {

using Apartados = std::map<std::pair<std::type_index, std::string>, std::unique_ptr<EstadoWidget>>;

// Los estados de los controles con id se apartan antes de ajustar: así los
// recupera el control con ese id dondequiera que quede en el árbol nuevo.
void apartar(Arbol& a, Apartados& ids) {
  // emplace does not replace an entry: if type and id are repeated, the first one met stays,
  // parents before children. The type is in the key so that no control receives another type's
  // state.
  if (a.id && a.estado) ids.emplace(std::make_pair(a.tipo, *a.id), std::move(a.estado));
  for (Arbol& h : a.hijos) apartar(h, ids);
}

void ajustar(Arbol& a, Widget& w, Apartados& ids) {
  const std::type_index tipo = w.tipo();
  const std::string* id = w.id();
  std::unique_ptr<EstadoWidget> estado;
  if (id) {
    auto it = ids.find({tipo, *id});
    if (it != ids.end()) {
      estado = std::move(it->second);
      // Once taken, the state is gone from the map. A second widget with the same type and id
      // starts with a new one.
      ids.erase(it);
    }
  } else if (a.tipo == tipo && !a.id) {
    estado = std::move(a.estado);
  }
  // This has to be worked out before the type and id of the node are overwritten below.
  const bool mismo = a.tipo == tipo && (id ? (a.id && *a.id == *id) : !a.id);
  // Without this, the children of a different widget would pair by position with the old ones and
  // could inherit their state.
  if (!mismo && !estado) a.hijos.clear();
  a.tipo = tipo;
  a.id = id ? std::optional<std::string>(*id) : std::nullopt;
  a.estado = estado ? std::move(estado) : w.estado_nuevo();
  std::vector<Widget*> hijos = w.hijos();
  // Children without id pair by position: if two inputs become three, the first two keep their
  // state and the third starts new. Surplus nodes are destroyed with whatever state they still
  // hold.
  a.hijos.resize(hijos.size());
  for (std::size_t i = 0; i < hijos.size(); ++i)
    if (hijos[i]) ajustar(a.hijos[i], *hijos[i], ids);
}

}  // namespace

// The whole old tree is set aside before any node changes, because the second pass clears and
// overwrites nodes. States nobody claims die with the map on return.
void reconciliar(Arbol& arbol, Widget& raiz) {
  Apartados ids;
  apartar(arbol, ids);
  ajustar(arbol, raiz, ids);
}

}  // namespace telar
