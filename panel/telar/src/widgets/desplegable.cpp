// La lista desplegable: un campo que muestra la opción elegida y, al
// pulsarlo, un menú superpuesto con todas las opciones, que se desplaza si
// no caben y se cierra al elegir, al pulsar fuera o con Escape.
#include <algorithm>
#include <cmath>

#include "telar/widgets.hpp"

namespace telar {

namespace d = telar::dibujo;

// Shows a closed field with the chosen text and, once pressed, an overlay menu of options.
// maquetar measures each option's text and leaves pointers in the state for the field and the menu
// to draw with. A left press flips abierto; superposiciones then builds a MenuDesplegable, which
// handles wheel, keys and clicks and publishes the chosen index through al_elegir_. The menu
// object is built anew on each call, so the highlight and scroll live in this shared state.
// maquetar has to run before either drawing method, because the text pointers are set there.
struct EstadoDesplegable : EstadoWidget {
  bool abierto = false;
  // Last hover value seen by evento, kept so that a redraw is requested just when the pointer
  // crosses the edge of the field; dibujar asks the cursor directly.
  bool encima = false;
  // Row highlighted by keyboard or mouse. It starts as elegida_ on a press of the field, and Intro
  // chooses it.
  std::optional<std::size_t> resaltada;
  // Pixels of the list hidden above the top of the menu; 0 shows the first row.
  float desplazamiento = 0;
  const escritura::Maquetacion* mostrado = nullptr;
  const escritura::Maquetacion* flecha = nullptr;
  // One text per entry of opciones_, in the same order, so an index serves both lists.
  std::vector<const escritura::Maquetacion*> opciones;
};

namespace {

// Infinite limits keep the text on one line at its natural width. The 1.3 line height is repeated
// in the field height and in alto_opcion, so the factors must change together or the text will not
// fit its row.
d::ClaveTexto clave(const std::string& t, float tamano) {
  d::ClaveTexto k;
  k.contenido = t;
  k.tamano = tamano;
  k.alto_linea = tamano * 1.3f;
  k.limites = {kInfinito, kInfinito};
  return k;
}

// Gap between the text and the arrow. It is added when measuring the field and subtracted when
// clipping the text, and both uses must agree.
constexpr float kSeparacionFlecha = 8;

}  // namespace

std::unique_ptr<EstadoWidget> Desplegable::estado_nuevo() const { return std::make_unique<EstadoDesplegable>(); }

Nodo Desplegable::maquetar(Contexto& cx, Arbol& a, const Limites& l) {
  auto& st = a.de<EstadoDesplegable>();
  // The chosen text wins over the placeholder; with neither, an empty string is laid out so that
  // mostrado still points to a layout.
  const std::string* visible = texto_elegida_ ? &*texto_elegida_ : marcador_ ? &*marcador_ : nullptr;
  static const std::string vacio;
  st.mostrado = &cx.textos.obtener(clave(visible ? *visible : vacio, tamano_));
  st.flecha = &cx.textos.obtener(clave("\u25BE", tamano_));
  // El ancho natural: el de la opción más ancha (o del texto que se
  // muestra), para que el campo no cambie de ancho al elegir.
  float ancho = st.mostrado->ancho;
  // The state outlives one layout, so old pointers are dropped first; otherwise the list would
  // grow and its indices would stop matching opciones_.
  st.opciones.clear();
  for (const auto& o : opciones_) {
    const auto& m = cx.textos.obtener(clave(o, tamano_));
    st.opciones.push_back(&m);
    ancho = std::max(ancho, m.ancho);
  }
  const float alto_texto = tamano_ * 1.3f;
  // The natural width adds the widest text rounded up, the gap, the arrow and the padding. With a
  // text of 99.4, an arrow of 8 and 20 of padding that is 100 + 8 + 8 + 20 = 136, before ancho_
  // and the limits are applied.
  const Tamano t = l.resolver(ancho_, Longitud::encoger(),
                              {std::ceil(ancho) + kSeparacionFlecha + st.flecha->ancho + relleno_.horizontal(),
                               alto_texto + relleno_.vertical()});
  return {{0, 0, t.ancho, t.alto}, {}};
}

void Desplegable::dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado&, Cursor c) const {
  const auto& st = a.de<EstadoDesplegable>();
  // An open menu takes precedence over hover, so the field keeps its pressed look while the
  // pointer is on the options.
  const EstadoInteraccion e =
      st.abierto ? EstadoInteraccion::Pulsado : c.sobre(n.limites) ? EstadoInteraccion::Encima : EstadoInteraccion::Activo;
  const AspectoDesplegable as = estilo_(cx.tema, e);
  d::Cuadro q;
  q.limites = n.limites;
  q.borde = as.borde;
  p.cuadro(q, as.fondo);
  // The text area leaves out the arrow and its gap, so long text is clipped before reaching it. A
  // field of 200 with 20 of padding and an arrow of 8 leaves 200 - 20 - 8 - 8 = 164; a very narrow
  // field gives 0, not a negative width.
  const Rectangulo dentro{n.limites.x + relleno_.izquierda, n.limites.y + relleno_.arriba,
                          std::max(0.0f, n.limites.ancho - relleno_.horizontal() - st.flecha->ancho - kSeparacionFlecha),
                          n.limites.alto - relleno_.vertical()};
  if (st.mostrado) p.texto(*st.mostrado, {dentro.x, dentro.y}, texto_elegida_ ? as.texto : as.marcador, dentro);
  p.texto(*st.flecha, {n.limites.x + n.limites.ancho - relleno_.derecha - st.flecha->ancho, dentro.y}, as.flecha,
          n.limites);
}

Captura Desplegable::evento(Contexto&, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) {
  auto& st = a.de<EstadoDesplegable>();
  const bool sobre = c.sobre(n.limites);
  if (std::holds_alternative<Evento::RatonMovido>(e.forma) || std::holds_alternative<Evento::RatonFuera>(e.forma)) {
    if (st.encima != sobre) {
      st.encima = sobre;
      ef.pedir_redibujo();
    }
    // Movement is left uncaptured so that other widgets can update their own hover.
    return Captura::Ignorado;
  }
  if (const auto* b = std::get_if<Evento::BotonPulsado>(&e.forma); b && b->boton == BotonRaton::Izquierdo && sobre) {
    st.abierto = !st.abierto;
    // Each toggle starts again from the current choice and the top of the list, dropping what an
    // earlier opening left behind.
    st.resaltada = elegida_;
    st.desplazamiento = 0;
    if (st.abierto && elegida_) {
      // La elegida, a la vista nada más abrir.
      const float alto = tamano_ * 1.3f + relleno_.vertical();
      // Scrolls just enough for the bottom of the chosen row to meet the bottom of the menu. With
      // rows of 30, index 9 and a menu of 200, 10 * 30 - 200 = 100. The menu may turn out shorter,
      // and its maquetar clamps this value again.
      st.desplazamiento = std::max(0.0f, static_cast<float>(*elegida_ + 1) * alto - alto_menu_);
    }
    ef.pedir_redibujo();
    return Captura::Capturado;
  }
  return Captura::Ignorado;
}

void Desplegable::recorrer(Arbol& a, const Nodo& n, const Visitante& v) {
  InfoWidget i{"desplegable", nullptr, texto_elegida_ ? *texto_elegida_ : marcador_ ? *marcador_ : std::string(),
               n.limites, &a};
  i.desactivado = !al_elegir_;
  v(i);
}

// El menú abierto.
class MenuDesplegable final : public Superposicion {
 public:
  // Keeps references to the widget and its state, so the menu must not outlive either. campo is
  // the field's rectangle in the coordinates of the window.
  MenuDesplegable(Desplegable& w, EstadoDesplegable& st, Rectangulo campo) : w_(w), st_(st), campo_(campo) {}

  // Must equal the height used in Desplegable::evento for the initial scroll; hit testing, drawing
  // and scrolling here all depend on it.
  float alto_opcion() const { return w_.tamano_ * 1.3f + w_.relleno_.vertical(); }
  float alto_total() const { return alto_opcion() * static_cast<float>(w_.opciones_.size()); }

  Nodo maquetar(Contexto& cx) override {
    // Room left below and above the field. In a window of 600 with a field at 500 of height 30,
    // there are 70 below and 500 above, so a menu of 200 opens upwards at y = 300.
    const float debajo = cx.ventana.alto - (campo_.y + campo_.alto);
    const float encima = campo_.y;
    float alto = std::min(alto_total(), w_.alto_menu_);
    float y = campo_.y + campo_.alto;
    // Abre hacia arriba si debajo no cabe y arriba hay más sitio.
    if (alto > debajo && encima > debajo) {
      alto = std::min(alto, encima);
      y = campo_.y - alto;
    } else {
      alto = std::min(alto, std::max(0.0f, debajo));
    }
    alto_vista_ = alto;
    // The scroll is clamped again because the height or the number of options may have changed; a
    // list that fits entirely returns to 0.
    st_.desplazamiento = std::clamp(st_.desplazamiento, 0.0f, std::max(0.0f, alto_total() - alto));
    return {{campo_.x, y, campo_.ancho, alto}, {}};
  }

  // Turns a point into an option index by adding the scroll to the distance from the top. With
  // rows of 30, a scroll of 100 and a point 50 down, 150 / 30 gives index 5. Points outside the
  // menu or past the last option give nothing.
  std::optional<std::size_t> opcion_en(const Nodo& n, Punto p) const {
    if (!n.contiene(p)) return std::nullopt;
    const float y = p.y - n.limites.y + st_.desplazamiento;
    const auto i = static_cast<std::size_t>(std::max(0.0f, y / alto_opcion()));
    if (i >= w_.opciones_.size()) return std::nullopt;
    return i;
  }

  void dibujar(Contexto& cx, const Nodo& n, Pintor& p, const Heredado&, Cursor c) override {
    const AspectoMenu as = w_.estilo_menu_(cx.tema);
    d::Cuadro q;
    q.limites = n.limites;
    q.borde = as.borde;
    q.sombra = as.sombra;
    p.cuadro(q, as.fondo);
    const float h = alto_opcion();
    // Starts at the first row that is at least partly visible and stops below the menu, so a long
    // list costs no more than its visible part. With a scroll of 100 and rows of 30 it starts at
    // row 3, 10 pixels above the edge.
    const std::size_t primera = static_cast<std::size_t>(st_.desplazamiento / h);
    for (std::size_t i = primera; i < w_.opciones_.size(); ++i) {
      const float y = n.limites.y + static_cast<float>(i) * h - st_.desplazamiento;
      if (y >= n.limites.y + n.limites.alto) break;
      const Rectangulo fila{n.limites.x, y, n.limites.ancho, h};
      // With the pointer over the menu, the row under it is drawn highlighted; otherwise the
      // stored highlight is used. An empty optional equals no index, so no row is marked.
      const bool resaltada = (c.posicion && c.sobre(n.limites)) ? opcion_en(n, *c.posicion) == i : st_.resaltada == i;
      if (resaltada) p.cuadro(fila, as.fondo_elegido);
      // The pointers come from the last maquetar, so the index is checked against that list too.
      if (i < st_.opciones.size() && st_.opciones[i])
        p.texto(*st_.opciones[i], {fila.x + w_.relleno_.izquierda, fila.y + w_.relleno_.arriba},
                resaltada ? as.texto_elegido : as.texto, n.limites);
    }
    // La barra, si el menú se desplaza.
    if (alto_total() > n.limites.alto && n.limites.alto > 0) {
      // The handle is proportional to the visible part, with a minimum of 16 so it can still be
      // seen. For a menu of 200 over 800 of content it measures 50 and travels 150; a scroll of
      // 300 out of 600 puts it 75 down.
      const float alto_asa = std::max(16.0f, n.limites.alto * n.limites.alto / alto_total());
      const float y = n.limites.y + (n.limites.alto - alto_asa) * st_.desplazamiento / (alto_total() - n.limites.alto);
      p.cuadro({n.limites.x + n.limites.ancho - 6, y, 4, alto_asa}, cx.tema.extendida.fondo.mas_fuerte.color, 2);
    }
  }

  Captura evento(Contexto&, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) override {
    if (std::holds_alternative<Evento::RatonMovido>(e.forma)) {
      if (c.sobre(n.limites)) {
        st_.resaltada = c.posicion ? opcion_en(n, *c.posicion) : std::nullopt;
        ef.pedir_redibujo();
        return Captura::Capturado;
      }
      return Captura::Ignorado;
    }
    if (const auto* w = std::get_if<Evento::Rueda>(&e.forma)) {
      if (!c.sobre(n.limites)) return Captura::Ignorado;
      // A wheel step in lines moves whole rows, while one in pixels is used as it comes. Positive
      // dy moves towards the start of the list.
      st_.desplazamiento -= w->en_pixeles ? w->dy : w->dy * alto_opcion();
      st_.desplazamiento = std::clamp(st_.desplazamiento, 0.0f, std::max(0.0f, alto_total() - n.limites.alto));
      ef.pedir_redibujo();
      return Captura::Capturado;
    }
    if (const auto* b = std::get_if<Evento::BotonPulsado>(&e.forma)) {
      if (c.posicion && c.sobre(n.limites)) {
        // Other buttons inside the menu, or a point with no option, choose nothing and leave it
        // open, yet the press is still captured.
        if (auto i = opcion_en(n, *c.posicion); i && b->boton == BotonRaton::Izquierdo) {
          st_.abierto = false;
          ef.publicar(w_.al_elegir_(*i));
        }
        ef.pedir_redibujo();
        return Captura::Capturado;
      }
      // Fuera del menú lo cierra; sobre el propio campo, el campo no lo
      // vuelve a abrir.
      st_.abierto = false;
      ef.pedir_redibujo();
      return Captura::Capturado;
    }
    if (const auto* t = std::get_if<Evento::TeclaPulsada>(&e.forma)) {
      const std::size_t n_op = w_.opciones_.size();
      switch (t->tecla) {
        case Tecla::Escape:
          st_.abierto = false;
          ef.pedir_redibujo();
          return Captura::Capturado;
        case Tecla::Abajo:
          // Without a highlight the first press goes to row 0; afterwards it stops at the last row
          // without wrapping. The test on n_op keeps n_op - 1 from underflowing on an empty list.
          if (n_op) st_.resaltada = st_.resaltada ? std::min(*st_.resaltada + 1, n_op - 1) : 0;
          mostrar(n);
          ef.pedir_redibujo();
          return Captura::Capturado;
        case Tecla::Arriba:
          if (n_op) st_.resaltada = st_.resaltada && *st_.resaltada > 0 ? *st_.resaltada - 1 : 0;
          mostrar(n);
          ef.pedir_redibujo();
          return Captura::Capturado;
        case Tecla::Intro:
          // The highlight may come from elegida_, which was not compared with the number of
          // options, so it is checked here. Without a valid row, Intro is swallowed and the menu
          // stays open.
          if (st_.resaltada && *st_.resaltada < n_op) {
            st_.abierto = false;
            ef.publicar(w_.al_elegir_(*st_.resaltada));
            ef.pedir_redibujo();
          }
          return Captura::Capturado;
        default:
          return Captura::Ignorado;
      }
    }
    return Captura::Ignorado;
  }

  void recorrer(const Nodo& n, const Visitante& v) override {
    const float h = alto_opcion();
    // Reports the options scrolled out of view as well, with the rectangle they would occupy,
    // which may lie outside the menu.
    for (std::size_t i = 0; i < w_.opciones_.size(); ++i) {
      const Rectangulo r{n.limites.x, n.limites.y + static_cast<float>(i) * h - st_.desplazamiento, n.limites.ancho, h};
      v({"opcion", nullptr, w_.opciones_[i], r, nullptr});
    }
  }

 private:
  // Moves the scroll the least needed to show the whole highlighted row. With rows of 30, row 7
  // and a menu of 200, its bottom at 240 gives a scroll of 40; a row already in view changes
  // nothing.
  void mostrar(const Nodo& n) {
    if (!st_.resaltada) return;
    const float h = alto_opcion(), y = static_cast<float>(*st_.resaltada) * h;
    if (y < st_.desplazamiento) st_.desplazamiento = y;
    if (y + h > st_.desplazamiento + n.limites.alto) st_.desplazamiento = y + h - n.limites.alto;
  }
  Desplegable& w_;
  EstadoDesplegable& st_;
  Rectangulo campo_;
  float alto_vista_ = 0;
};

void Desplegable::superposiciones(Contexto& cx, Arbol& a, const Nodo& n, std::vector<std::unique_ptr<Superposicion>>& s) {
  auto& st = a.de<EstadoDesplegable>();
  if (!st.abierto) return;
  // The node's limits are relative to the current translation, while the menu is placed against
  // the window, so the translation is added here.
  Rectangulo campo = n.limites;
  campo.x += cx.traslacion.x;
  campo.y += cx.traslacion.y;
  s.push_back(std::make_unique<MenuDesplegable>(*this, st, campo));
}

}  // namespace telar
