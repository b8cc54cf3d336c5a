// Botón, casilla, interruptor, consejo y área de desplazamiento.
#include <algorithm>
#include <cmath>

#include "parte_comun.hpp"
#include "telar/widgets.hpp"

namespace telar {

namespace d = telar::dibujo;

namespace {

// Both limits are infinite, so nothing here forces the text to wrap. The line height follows the
// size: 10 gives 13.
d::ClaveTexto clave_texto(const std::string& t, float tamano, d::Fuente f = {}) {
  d::ClaveTexto k;
  k.contenido = t;
  k.fuente = std::move(f);
  k.tamano = tamano;
  k.alto_linea = tamano * 1.3f;
  k.limites = {kInfinito, kInfinito};
  return k;
}

bool pulsado_izquierdo(const Evento& e) {
  const auto* b = std::get_if<Evento::BotonPulsado>(&e.forma);
  return b && b->boton == BotonRaton::Izquierdo;
}
bool soltado_izquierdo(const Evento& e) {
  const auto* b = std::get_if<Evento::BotonSoltado>(&e.forma);
  return b && b->boton == BotonRaton::Izquierdo;
}

// El «encima» de un control: cambia con el ratón y, al cambiar, pide un
// redibujo (es lo único que cambia lo que se ve).
void seguir_encima(bool& encima, bool sobre, Efectos& ef) {
  if (encima != sobre) {
    encima = sobre;
    ef.pedir_redibujo();
  }
}

}  // namespace

// Botón

struct EstadoBoton : EstadoWidget {
  // encima only serves to notice a change and ask for a redraw; dibujar takes the hover from the
  // cursor itself. pulsado goes from a left press over the button to the left release that evento
  // handles, inside or outside the button.
  bool encima = false, pulsado = false;
};

std::unique_ptr<EstadoWidget> Boton::estado_nuevo() const { return std::make_unique<EstadoBoton>(); }

// The contents are measured first, within the limits less the padding. The button then takes its
// size from them plus the padding, as far as ancho_ and alto_ allow, and the child is placed
// relative to the button's own 0, 0.
Nodo Boton::maquetar(Contexto& cx, Arbol& a, const Limites& l) {
  const Limites lim = l.con_ancho(ancho_).con_alto(alto_);
  Nodo h = contenido_.widget().maquetar(cx, a.hijos[0], Limites::hasta(lim.reducir(relleno_).max));
  const Tamano t = lim.resolver(ancho_, alto_, {h.limites.ancho + relleno_.horizontal(), h.limites.alto + relleno_.vertical()});
  // Leftover room is halved to centre the contents: a width of 100 with 20 of horizontal padding
  // and contents of 50 leaves 30, so they start 15 past the left padding. The max stops contents
  // larger than the room from starting before the padding.
  h.trasladar(relleno_.izquierda + std::max(0.0f, (t.ancho - relleno_.horizontal() - h.limites.ancho) / 2),
              relleno_.arriba + std::max(0.0f, (t.alto - relleno_.vertical() - h.limites.alto) / 2));
  Nodo n;
  n.limites = {0, 0, t.ancho, t.alto};
  n.hijos.push_back(std::move(h));
  return n;
}

void Boton::dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const {
  const auto& st = a.de<EstadoBoton>();
  // The order decides: a missing mensaje_ wins over everything, and the pressed look also needs
  // the cursor over the button. Dragging out with the button held goes back to Activo, which
  // agrees with evento, where a release outside publishes nothing.
  EstadoInteraccion e = EstadoInteraccion::Activo;
  if (!mensaje_) e = EstadoInteraccion::Desactivado;
  else if (st.pulsado && c.sobre(n.limites)) e = EstadoInteraccion::Pulsado;
  else if (c.sobre(n.limites)) e = EstadoInteraccion::Encima;
  const AspectoCaja caja = estilo_(cx.tema, e);
  if (caja.fondo || caja.borde.ancho > 0 || caja.sombra.color.a > 0) {
    d::Cuadro q;
    q.limites = n.limites;
    q.borde = caja.borde;
    q.sombra = caja.sombra;
    // With only a border or a shadow to show, the quad still needs a fill, so it gets a fully
    // transparent one.
    p.cuadro(q, caja.fondo ? *caja.fondo : d::Fondo::de_color({0, 0, 0, 0}));
  }
  // The style's text colour goes into a copy, so it reaches the contents of this button and not
  // its siblings.
  Heredado hh = h;
  if (caja.texto) hh.texto = *caja.texto;
  contenido_.widget().dibujar(cx, a.hijos[0], n.hijos[0], p, hh, c);
}

// The contents see the event first, and whatever they capture goes no further. A click needs two
// events: the press sets pulsado, and the release clears it and publishes the message if the
// cursor is still over the button. Without mensaje_ the button changes no state.
Captura Boton::evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) {
  if (contenido_.widget().evento(cx, a.hijos[0], n.hijos[0], e, c, ef) == Captura::Capturado) return Captura::Capturado;
  auto& st = a.de<EstadoBoton>();
  const bool sobre = c.sobre(n.limites);
  // Movement stays Ignorado even when the hover changes, because the button does not claim it for
  // itself.
  if (std::holds_alternative<Evento::RatonMovido>(e.forma) || std::holds_alternative<Evento::RatonFuera>(e.forma)) {
    if (mensaje_) seguir_encima(st.encima, sobre, ef);
    return Captura::Ignorado;
  }
  if (!mensaje_) return Captura::Ignorado;
  if (pulsado_izquierdo(e) && sobre) {
    st.pulsado = true;
    ef.pedir_redibujo();
    return Captura::Capturado;
  }
  if (soltado_izquierdo(e) && st.pulsado) {
    st.pulsado = false;
    ef.pedir_redibujo();
    // By now pulsado is already cleared, so a release outside cancels the click: no message is
    // published and the event is left as ignored.
    if (sobre) {
      ef.publicar(*mensaje_);
      return Captura::Capturado;
    }
  }
  return Captura::Ignorado;
}

// The contents are walked twice. The first pass only looks for a name, the first text that is not
// empty: an untexted icon followed by "Guardar" names the button "Guardar". The second, after the
// button's own report, hands the contents' reports to the visitor.
void Boton::recorrer(Arbol& a, const Nodo& n, const Visitante& v) {
  std::string t;
  contenido_.widget().recorrer(a.hijos[0], n.hijos[0], [&](const InfoWidget& i) {
    if (!i.texto.empty() && t.empty()) t = i.texto;
  });
  InfoWidget i{mensaje_ ? "boton" : "boton_desactivado", nullptr, t, n.limites, &a};
  i.desactivado = !mensaje_;
  v(i);
  recorrer_hijos(hijos(), a, n, v);
}

// Casilla e interruptor: una marca y su etiqueta, que cambian con un clic.

struct EstadoMarca : EstadoWidget {
  bool encima = false;
  // Borrowed from cx.textos, not owned. Each layout sets it again and dibujar reads it, so
  // maquetar has to run before drawing. Null means that the label is empty.
  const escritura::Maquetacion* etiqueta = nullptr;
};

namespace {

constexpr float kCaja = 18, kSeparacion = 8, kInterruptorAncho = 36, kInterruptorAlto = 20;

// Serves both controls, which differ here only in the width of the mark. The state must be an
// EstadoMarca, so both versions of estado_nuevo have to create that type.
Nodo maquetar_marca(Contexto& cx, Arbol& a, const Limites& l, const std::string& etiqueta, float tamano, float marca) {
  auto& st = a.de<EstadoMarca>();
  st.etiqueta = etiqueta.empty() ? nullptr : &cx.textos.obtener(clave_texto(etiqueta, tamano));
  // The label's width is rounded up to a whole number: a mark of 18, the gap of 8 and a label of
  // 41.2 make 68. With no label, the gap is not counted either.
  const float w = marca + (st.etiqueta ? kSeparacion + std::ceil(st.etiqueta->ancho) : 0);
  const float h = std::max(kCaja, st.etiqueta ? st.etiqueta->alto : 0.0f);
  const Tamano t = l.resolver(Longitud::encoger(), Longitud::encoger(), {w, h});
  return {{0, 0, t.ancho, t.alto}, {}};
}

// Acts on the press, without waiting for the release as Boton does. It does not change the value:
// it publishes the message that al_cambiar builds for the opposite one, and the mark drawn stays
// the same until the widget carries the new value. An empty al_cambiar turns off both hover
// tracking and clicks.
Captura clic_marca(Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef, bool valor,
                   const std::function<Mensaje(bool)>& al_cambiar) {
  auto& st = a.de<EstadoMarca>();
  const bool sobre = c.sobre(n.limites);
  if (std::holds_alternative<Evento::RatonMovido>(e.forma) || std::holds_alternative<Evento::RatonFuera>(e.forma)) {
    if (al_cambiar) seguir_encima(st.encima, sobre, ef);
    return Captura::Ignorado;
  }
  if (al_cambiar && sobre && pulsado_izquierdo(e)) {
    ef.publicar(al_cambiar(!valor));
    return Captura::Capturado;
  }
  return Captura::Ignorado;
}

// Pulsado is never returned, since these controls act on the press and keep no pressed state.
EstadoInteraccion interaccion(bool activo, bool sobre) {
  if (!activo) return EstadoInteraccion::Desactivado;
  return sobre ? EstadoInteraccion::Encima : EstadoInteraccion::Activo;
}

}  // namespace

std::unique_ptr<EstadoWidget> Casilla::estado_nuevo() const { return std::make_unique<EstadoMarca>(); }

Nodo Casilla::maquetar(Contexto& cx, Arbol& a, const Limites& l) {
  return maquetar_marca(cx, a, l, etiqueta_, tamano_texto_, kCaja);
}

void Casilla::dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado&, Cursor c) const {
  const auto& st = a.de<EstadoMarca>();
  const AspectoCasilla as = estilo_(cx.tema, interaccion(bool(al_cambiar_), c.sobre(n.limites)), marcada_);
  // The box is centred in the node's height, which grows with a tall label: in a height of 26 it
  // starts 4 below the top.
  const Rectangulo caja{n.limites.x, n.limites.y + (n.limites.alto - kCaja) / 2, kCaja, kCaja};
  d::Cuadro q;
  q.limites = caja;
  q.borde = as.borde;
  p.cuadro(q, as.fondo);
  if (marcada_) {
    // La marca: dos trazos de una palomita hechos con cuadros finos bastan
    // para leerse; un cuadro interior da el mismo peso visual sin rutas.
    p.cuadro({caja.x + 4, caja.y + 4, kCaja - 8, kCaja - 8}, as.marca, 1);
  }
  if (st.etiqueta)
    p.texto(*st.etiqueta, {caja.x + kCaja + kSeparacion, n.limites.y + (n.limites.alto - st.etiqueta->alto) / 2},
            as.texto, n.limites);
}

Captura Casilla::evento(Contexto&, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) {
  return clic_marca(a, n, e, c, ef, marcada_, al_cambiar_);
}

// The checked state travels in the kind string, so code that looks only for "casilla" does not
// find the checked ones.
void Casilla::recorrer(Arbol& a, const Nodo& n, const Visitante& v) {
  InfoWidget i{marcada_ ? "casilla_marcada" : "casilla", nullptr, etiqueta_, n.limites, &a};
  i.desactivado = !al_cambiar_;
  v(i);
}

std::unique_ptr<EstadoWidget> Interruptor::estado_nuevo() const { return std::make_unique<EstadoMarca>(); }

Nodo Interruptor::maquetar(Contexto& cx, Arbol& a, const Limites& l) {
  return maquetar_marca(cx, a, l, etiqueta_, tamano_texto_, kInterruptorAncho);
}

void Interruptor::dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const {
  const auto& st = a.de<EstadoMarca>();
  const AspectoInterruptor as = estilo_(cx.tema, interaccion(bool(al_cambiar_), c.sobre(n.limites)), activo_);
  const Rectangulo via{n.limites.x, n.limites.y + (n.limites.alto - kInterruptorAlto) / 2, kInterruptorAncho,
                       kInterruptorAlto};
  p.cuadro(via, as.fondo, kInterruptorAlto / 2);
  // The knob measures 20 - 6 = 14, which leaves 3 above and below. Its left edge is 3 from the
  // track's when off, and 36 - 3 - 14 = 19 when on.
  const float r = kInterruptorAlto - 6;
  const float x = activo_ ? via.x + via.ancho - 3 - r : via.x + 3;
  p.cuadro({x, via.y + 3, r, r}, as.palanca, r / 2);
  if (st.etiqueta)
    p.texto(*st.etiqueta,
            {via.x + kInterruptorAncho + kSeparacion, n.limites.y + (n.limites.alto - st.etiqueta->alto) / 2}, h.texto,
            n.limites);
}

Captura Interruptor::evento(Contexto&, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) {
  return clic_marca(a, n, e, c, ef, activo_, al_cambiar_);
}

void Interruptor::recorrer(Arbol& a, const Nodo& n, const Visitante& v) {
  InfoWidget i{activo_ ? "interruptor_activo" : "interruptor", nullptr, etiqueta_, n.limites, &a};
  i.desactivado = !al_cambiar_;
  v(i);
}

// Consejo

struct EstadoConsejo : EstadoWidget {
  // Empty while the mouse is outside; otherwise, the moment it came in. A click replaces it with a
  // time so distant that the wait is never over, and since it still holds a value, the entry
  // branch in evento does not start it again until leaving clears it. The hour taken from the
  // maximum leaves room to add espera_, up to that hour, without overflow.
  std::optional<Instante> encima_desde;
  Punto raton;
};

std::unique_ptr<EstadoWidget> Consejo::estado_nuevo() const { return std::make_unique<EstadoConsejo>(); }

Nodo Consejo::maquetar(Contexto& cx, Arbol& a, const Limites& l) { return maquetar_envuelto(contenido_, cx, a, l); }

void Consejo::dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const {
  dibujar_envuelto(contenido_, cx, a, n, p, h, c);
}

// The result of the contents is kept and returned as it is, but the hover is tracked even if they
// captured the event. Returning early would leave encima_desde out of date.
Captura Consejo::evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) {
  const Captura r = contenido_.widget().evento(cx, a.hijos[0], n.hijos[0], e, c, ef);
  auto& st = a.de<EstadoConsejo>();
  const bool sobre = c.sobre(n.limites);
  if (sobre && !st.encima_desde) {
    st.encima_desde = cx.ahora;
    // A mouse at rest sends no more events, so the redraw is scheduled for the end of the wait;
    // superposiciones then finds the time elapsed and adds the layer.
    ef.redibujo_en(cx.ahora + espera_);
  } else if (!sobre && st.encima_desde) {
    st.encima_desde.reset();
    ef.pedir_redibujo();
  }
  if (sobre && c.posicion) {
    if (posicion_ == Posicion::SigueRaton && st.encima_desde && cx.ahora >= *st.encima_desde + espera_)
      ef.pedir_redibujo();
    st.raton = *c.posicion;
  }
  // Un clic esconde el consejo hasta que el ratón salga y vuelva.
  if (pulsado_izquierdo(e) && sobre) st.encima_desde = Instante::max() - std::chrono::hours(1);
  return r;
}

// Only the contents are walked here; the tip is reported by its layer, in CapaConsejo::recorrer.
void Consejo::recorrer(Arbol& a, const Nodo& n, const Visitante& v) {
  v({"consejo", nullptr, {}, n.limites, &a});
  recorrer_hijos({contenido_.get()}, a, n, v);
}

// The layer that shows the tip. It keeps references to the widget and its tree, so it must not
// outlive either. In the tree the tip is hijos[1], because hijos[0] belongs to the contents, but
// in the node that this layer lays out it is hijos[0]. Mixing up the two indices would use the
// state of the wrong widget.
class CapaConsejo final : public Superposicion {
 public:
  CapaConsejo(Consejo& w, Arbol& a, Rectangulo ancla) : w_(w), a_(a), ancla_(ancla) {}
  Nodo maquetar(Contexto& cx) override {
    const Relleno r{5, 8};
    Nodo h = w_.consejo_.widget().maquetar(cx, a_.hijos[1], Limites::hasta({std::min(cx.ventana.ancho, 360.0f), cx.ventana.alto}));
    const float w = h.limites.ancho + r.horizontal(), alto = h.limites.alto + r.vertical();
    const float sep = w_.separacion_;
    // These starting values are already those of Arriba, so its case has nothing to do, and Abajo
    // reuses the x. With an anchor at 100, 80 wide, a tip 40 wide starts at 120.
    float x = ancla_.x + (ancla_.ancho - w) / 2, y = ancla_.y - alto - sep;
    const auto& st = a_.de<EstadoConsejo>();
    switch (w_.posicion_) {
      case Posicion::Arriba: break;
      case Posicion::Abajo: y = ancla_.y + ancla_.alto + sep; break;
      case Posicion::Izquierda:
        x = ancla_.x - w - sep;
        y = ancla_.y + (ancla_.alto - alto) / 2;
        break;
      case Posicion::Derecha:
        x = ancla_.x + ancla_.ancho + sep;
        y = ancla_.y + (ancla_.alto - alto) / 2;
        break;
      case Posicion::SigueRaton:
        x = st.raton.x - w / 2;
        y = st.raton.y - alto - sep;
        break;
    }
    // Siempre dentro de la ventana.
    x = std::clamp(x, 0.0f, std::max(0.0f, cx.ventana.ancho - w));
    // std::clamp needs an upper bound no lower than the lower one, hence the inner max. A tip
    // taller than the window gets 0 as both bounds and is held at the top.
    y = std::clamp(y, 0.0f, std::max(0.0f, cx.ventana.alto - alto));
    h.trasladar(x + r.izquierda, y + r.arriba);
    Nodo n;
    n.limites = {x, y, w, alto};
    n.hijos.push_back(std::move(h));
    return n;
  }
  void dibujar(Contexto& cx, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) override {
    const AspectoCaja caja = w_.estilo_ ? w_.estilo_(cx.tema) : AspectoCaja{};
    d::Cuadro q;
    q.limites = n.limites;
    q.borde = caja.borde;
    q.sombra = caja.sombra;
    if (caja.fondo) p.cuadro(q, *caja.fondo);
    Heredado hh = h;
    if (caja.texto) hh.texto = *caja.texto;
    w_.consejo_.widget().dibujar(cx, a_.hijos[1], n.hijos[0], p, hh, c);
  }
  Captura evento(Contexto&, const Nodo&, const Evento&, Cursor, Efectos&) override { return Captura::Ignorado; }
  bool encima(const Nodo&, Punto) const override { return false; }  // no se queda con el ratón
  void recorrer(const Nodo& n, const Visitante& v) override {
    w_.consejo_.widget().recorrer(a_.hijos[1], n.hijos[0], v);
  }

 private:
  Consejo& w_;
  Arbol& a_;
  Rectangulo ancla_;
};

// Layers from the contents are added before this one. The wait is checked again against cx.ahora,
// so a redraw for some other reason before the time is up does not show the tip early.
void Consejo::superposiciones(Contexto& cx, Arbol& a, const Nodo& n, std::vector<std::unique_ptr<Superposicion>>& s) {
  superposiciones_hijos({contenido_.get()}, cx, a, n, s);
  const auto& st = a.de<EstadoConsejo>();
  if (st.encima_desde && cx.ahora >= *st.encima_desde + espera_) {
    // The node's position is relative to the contents that hold it, and the accumulated
    // translation brings it to where it is seen: inside an area scrolled by 400, a y of 500
    // becomes 100.
    Rectangulo ancla = n.limites;
    ancla.x += cx.traslacion.x;
    ancla.y += cx.traslacion.y;
    s.push_back(std::make_unique<CapaConsejo>(*this, a, ancla));
  }
}

// Área de desplazamiento

std::unique_ptr<EstadoWidget> Desplazable::estado_nuevo() const { return std::make_unique<EstadoDesplazable>(); }

namespace {

constexpr float kLinea = 40;

// When hay is false the rectangles are left unset, so drawing and clicks check it first.
struct Barra {
  Rectangulo carril, asa;
  bool hay = false;
};

// Places the bar from the heights that maquetar stored. The early return also keeps the divisors
// below above zero. With a view of 200, contents of 1000 and an offset of 400, the handle measures
// 40, its travel is 160 and it sits 160 * 400 / 800 = 80 below the top.
Barra barra(const Nodo& n, const EstadoDesplazable& st, float ancho) {
  Barra b;
  if (st.alto_contenido <= st.alto_vista || st.alto_vista <= 0) return b;
  b.hay = true;
  b.carril = {n.limites.x + n.limites.ancho - ancho, n.limites.y, ancho, n.limites.alto};
  // The minimum keeps the handle easy to grab with very long contents: 200 of 10000 would give
  // only 4.
  const float alto_asa = std::max(20.0f, n.limites.alto * st.alto_vista / st.alto_contenido);
  const float recorrido = n.limites.alto - alto_asa;
  const float y = n.limites.y + recorrido * st.desplazamiento / (st.alto_contenido - st.alto_vista);
  b.asa = {b.carril.x + 2, y, ancho - 4, alto_asa};
  return b;
}

// To be called after any change to the offset or the heights. The upper bound does not drop below
// zero, so contents shorter than the view stay at offset 0.
void limitar(EstadoDesplazable& st) {
  st.desplazamiento = std::clamp(st.desplazamiento, 0.0f, std::max(0.0f, st.alto_contenido - st.alto_vista));
}

}  // namespace

Nodo Desplazable::maquetar(Contexto& cx, Arbol& a, const Limites& l) {
  auto& st = a.de<EstadoDesplazable>();
  const Limites lim = l.con_ancho(ancho_).con_alto(alto_);
  const Tamano propio0 = lim.resolver(ancho_, alto_, {0, 0});
  const float barra_ancho = estilo_(cx.tema, false, false).ancho;
  // El contenido tiene todo el alto que quiera y el ancho sin la barra.
  const float ancho_contenido = std::max(0.0f, lim.max.ancho - barra_ancho);
  // The bar's width is set aside even if everything fits. That way the contents' width does not
  // depend on their height, and a single measurement is enough.
  Nodo h = contenido_.widget().maquetar(cx, a.hijos[0], Limites{{0, 0}, {ancho_contenido, kInfinito}});
  const Tamano propio = lim.resolver(ancho_, alto_, {h.limites.ancho + barra_ancho, h.limites.alto});
  (void)propio0;
  // The heights have to be stored before limitar, which reads them. If the contents shrink from
  // 1000 to 600 with a view of 200, an offset of 700 is brought back to 400 instead of leaving a
  // blank view.
  st.alto_contenido = h.limites.alto;
  st.alto_vista = propio.alto;
  limitar(st);
  Nodo n;
  n.limites = {0, 0, propio.ancho, propio.alto};
  n.hijos.push_back(std::move(h));
  return n;
}

void Desplazable::dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const {
  const auto& st = a.de<EstadoDesplazable>();
  p.abrir_capa(n.limites);
  p.trasladar(0, -st.desplazamiento);
  const Punto t = p.traslacion();
  // The translation just read already includes the scroll, so adding the offset cancels it and the
  // visible rectangle stays on the view, not on the moved contents. The previous one is put back
  // before the translation is undone.
  const Rectangulo vis_previo = p.fijar_visible({n.limites.x + t.x, n.limites.y + t.y + st.desplazamiento, n.limites.ancho,
                                                 n.limites.alto});
  Cursor ch;
  // Outside the view the contents get a cursor with no position, so what lies hidden beyond the
  // edge does not light up.
  if (c.sobre(n.limites)) ch.posicion = Punto{c.posicion->x, c.posicion->y + st.desplazamiento};
  contenido_.widget().dibujar(cx, a.hijos[0], n.hijos[0], p, h, ch);
  p.fijar_visible(vis_previo);
  p.trasladar(0, st.desplazamiento);
  p.cerrar_capa();
  // The bar is drawn with the translation undone and the layer closed, so it stays fixed and above
  // the contents.
  const AspectoBarra as = estilo_(cx.tema, c.sobre(n.limites), st.arrastre.has_value());
  const Barra b = barra(n, st, as.ancho);
  if (b.hay) {
    p.cuadro(b.carril, as.carril, as.ancho / 2);
    p.cuadro(b.asa, c.sobre(b.asa) || st.arrastre ? as.asa_encima : as.asa, (as.ancho - 4) / 2);
  }
}

// The order sets the priority: a drag in progress, then a press on the bar, then the contents, and
// last the wheel. The bar goes before the contents so that a press on it does not reach a widget
// underneath.
Captura Desplazable::evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) {
  auto& st = a.de<EstadoDesplazable>();
  const float antes = st.desplazamiento;
  const AspectoBarra as = estilo_(cx.tema, false, false);
  const Barra b = barra(n, st, as.ancho);
  // El arrastre del asa sigue aunque el ratón salga del área.
  if (st.arrastre) {
    if (const auto* m = std::get_if<Evento::RatonMovido>(&e.forma)) {
      // The reverse of the sum in barra: with a travel of 160 and 800 of hidden contents, a handle
      // held 10 below its top and a mouse 90 below the area's top give (90 - 10) / 160 * 800 =
      // 400. With no travel the division is skipped.
      const float recorrido = n.limites.alto - b.asa.alto;
      if (recorrido > 0)
        st.desplazamiento = (m->posicion.y - *st.arrastre - n.limites.y) / recorrido * (st.alto_contenido - st.alto_vista);
      limitar(st);
      if (st.desplazamiento != antes) ef.pedir_redibujo();
      return Captura::Capturado;
    }
    if (soltado_izquierdo(e)) {
      st.arrastre.reset();
      ef.pedir_redibujo();
      return Captura::Capturado;
    }
  }
  if (b.hay && c.sobre(b.carril)) {
    if (pulsado_izquierdo(e)) {
      // Stores how far below the handle's top it was grabbed, so the handle does not jump to the
      // mouse on the first movement. A press on the rest of the track moves one whole view towards
      // the mouse.
      if (c.sobre(b.asa)) st.arrastre = c.posicion->y - b.asa.y;
      else if (c.posicion->y < b.asa.y) st.desplazamiento -= st.alto_vista;
      else st.desplazamiento += st.alto_vista;
      limitar(st);
      ef.pedir_redibujo();
      return Captura::Capturado;
    }
  }
  if (std::holds_alternative<Evento::RatonMovido>(e.forma) || std::holds_alternative<Evento::RatonFuera>(e.forma))
    seguir_encima(st.encima, c.sobre(n.limites), ef);
  // Los hijos ven el ratón en las coordenadas de su contenido.
  Cursor ch;
  if (c.sobre(n.limites)) ch.posicion = Punto{c.posicion->x, c.posicion->y + st.desplazamiento};
  // The translation is shared through cx, so it is put back right after the contents' turn, before
  // any return.
  const Punto previo = cx.traslacion;
  cx.traslacion.y -= st.desplazamiento;
  const Captura r = contenido_.widget().evento(cx, a.hijos[0], n.hijos[0], e, ch, ef);
  cx.traslacion = previo;
  if (r == Captura::Capturado) return r;
  if (const auto* w = std::get_if<Evento::Rueda>(&e.forma); w && c.sobre(n.limites)) {
    // A positive dy goes back towards the start. Steps that are not in pixels are worth kLinea
    // each: -3 moves 120 down.
    st.desplazamiento -= w->en_pixeles ? w->dy : w->dy * kLinea;
    limitar(st);
    // At the end of the travel nothing moves and the wheel is not captured, so an area that
    // contains this one can use it.
    if (st.desplazamiento != antes) {
      ef.pedir_redibujo();
      return Captura::Capturado;
    }
  }
  return Captura::Ignorado;
}

// The area reports itself first, with its limits unshifted. Each report from inside is copied,
// because it arrives as const, and moved up: a y of 500 with an offset of 400 is reported as 100.
void Desplazable::recorrer(Arbol& a, const Nodo& n, const Visitante& v) {
  v({"desplazable", id(), {}, n.limites, &a});
  // Lo de dentro se ve donde queda tras el desplazamiento.
  const auto& st = a.de<EstadoDesplazable>();
  contenido_.widget().recorrer(a.hijos[0], n.hijos[0], [&](const InfoWidget& i) {
    InfoWidget j = i;
    j.limites.y -= st.desplazamiento;
    j.recorte = j.recorte ? parte_comun(*j.recorte, n.limites) : n.limites;
    v(j);
  });
}

// Applies the same shift as evento, so layers created inside are anchored where their widget is
// seen. Nested areas add up their offsets, and each restores the translation it received.
void Desplazable::superposiciones(Contexto& cx, Arbol& a, const Nodo& n, std::vector<std::unique_ptr<Superposicion>>& s) {
  const auto& st = a.de<EstadoDesplazable>();
  const Punto previo = cx.traslacion;
  cx.traslacion.y -= st.desplazamiento;
  superposiciones_hijos(hijos(), cx, a, n, s);
  cx.traslacion = previo;
}

}  // namespace telar
