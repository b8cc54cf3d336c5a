// La entrada de texto de una línea: marcador, modo secreto, mensajes al
// escribir y al enviar, selección con el ratón y con Mayús y las flechas,
// Inicio y Fin, saltos de palabra, Ctrl+A/C/X/V y la composición del método
// de entrada. El valor lo da la vista; la entrada solo propone el nuevo.
#include <algorithm>
#include <cmath>
#include <utility>

#include "tavro/unicode.hpp"
#include "telar/widgets.hpp"

namespace telar {

namespace d = telar::dibujo;

namespace {

// Edits one line of text whose value belongs to the view: evento works out a new value, publishes
// it through al_escribir_ and moves the cursor, and maquetar reconciles that cursor with the value
// that finally arrives. Cursor and anchor are byte offsets into the value, whereas the screen may
// show dots or a composition, so EdicionTexto translates between both. x_de and byte_en then
// convert displayed bytes to pixels and back. dibujar also adjusts the scroll, schedules the next
// blink and reports the cursor area for the input method.
constexpr auto kParpadeo = std::chrono::milliseconds(530);
// It takes 3 bytes in UTF-8, and the conversions of EdicionTexto multiply and divide by that 3;
// another symbol would require changing them.
const char* const kPunto = "\u2022";

// Quita lo que no puede ir en una línea: los saltos y tabuladores pasan a
// ser espacios, los demás controles se van; lo mal formado ya es U+FFFD.
std::string limpiar(std::string_view entrada) {
  const std::string s = escritura::utf8_saneado(entrada);
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The carriage return of a Windows line ending is dropped so that the pair leaves a single
    // space: "a\r\nb" becomes "a b".
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    if (c == '\n' || c == '\r' || c == '\t') r.push_back(' ');
    else if (c < 0x20 || c == 0x7F) continue;
    else r.push_back(static_cast<char>(c));
  }
  return r;
}

// El mayor límite de grafema que no pasa de `n`.
std::size_t cortar_en_grafema(const std::string& s, std::size_t n) {
  if (n >= s.size()) return s.size();
  // Just the start of the text is analysed, with 64 bytes to spare so that the boundary near n is
  // seen in context. A long paste is thus not scanned entirely for a small limit.
  const auto g = escritura::limites_grafemas(s.substr(0, std::min(s.size(), n + 64)));
  std::size_t r = 0;
  for (std::size_t b : g)
    if (b <= n) r = b;
  return r;
}

}  // namespace

// Lo que se muestra: el valor (o sus puntos) con la composición en el
// cursor, y cómo se pasa de un byte del valor a uno de lo mostrado.
struct EdicionTexto {
  // References to the widget and its state: the object serves for one drawing or one event and
  // must be built again if the value, cursor or composition changes.
  const EntradaTexto& w;
  const EstadoEntradaTexto& st;
  std::string mostrado;
  std::vector<std::size_t> grafemas;  // límites del valor

  EdicionTexto(const EntradaTexto& w_, const EstadoEntradaTexto& st_) : w(w_), st(st_) {
    // The boundaries have to be ready before a_mostrado is called further down. In plain mode they
    // are not needed, as the offsets coincide.
    if (w.secreta_) grafemas = escritura::limites_grafemas(w.valor_);
    std::string base;
    if (w.secreta_) {
      // One dot per grapheme, that is, one fewer than the number of boundaries. For "año" the
      // boundaries are 0, 1, 3 and 4, so there are three dots and 9 displayed bytes.
      for (std::size_t i = 1; i < grafemas.size(); ++i) base += kPunto;
    } else {
      base = w.valor_;
    }
    const std::size_t c = a_mostrado(st.cursor);
    // The composition is inserted just in the displayed copy; the value does not change until the
    // text is confirmed.
    mostrado = st.composicion.empty() ? base : base.substr(0, c) + st.composicion + base.substr(c);
  }

  // Value byte to displayed byte, leaving the composition out: whoever wants the position after it
  // adds its size. In secret mode, byte 3 of "año" is boundary number 2, displayed at 2 * 3 = 6; a
  // byte inside a grapheme goes to the next boundary.
  std::size_t a_mostrado(std::size_t b) const {
    if (!w.secreta_) return b;
    const auto it = std::lower_bound(grafemas.begin(), grafemas.end(), b);
    return static_cast<std::size_t>(it - grafemas.begin()) * 3;
  }
  // The inverse step: displayed byte 6 is dot 2, which returns byte 3 of "año". Positions past the
  // end are limited to the last boundary.
  std::size_t de_mostrado(std::size_t m) const {
    if (!w.secreta_) return std::min(m, w.valor_.size());
    const std::size_t i = std::min(m / 3, grafemas.empty() ? 0 : grafemas.size() - 1);
    return grafemas.empty() ? 0 : grafemas[i];
  }
};

namespace {

// Horizontal position of a byte in the single line. At the start of a cluster it returns the edge
// where reading begins, the right one in right-to-left text.
float x_de(const escritura::Maquetacion& m, std::size_t byte) {
  if (m.lineas.empty()) return 0;
  const auto& l = m.lineas[0];
  float maximo = 0;
  for (const auto& r : l.racimos) {
    maximo = std::max(maximo, r.x1);
    if (byte == r.inicio) return r.derecha_a_izquierda ? r.x1 : r.x0;
    if (byte > r.inicio && byte < r.fin) {
      // A byte inside a cluster, as can happen in a ligature, gets a proportional position. In a
      // cluster of bytes 2 to 4 drawn from 10 to 20, byte 3 falls at 15.
      const float t = static_cast<float>(byte - r.inicio) / static_cast<float>(r.fin - r.inicio);
      return r.derecha_a_izquierda ? r.x1 - (r.x1 - r.x0) * t : r.x0 + (r.x1 - r.x0) * t;
    }
  }
  if (byte >= l.fin) {
    // El final lógico: tras el último racimo en una línea de izquierda a
    // derecha.
    return l.racimos.empty() ? 0 : (l.racimos.back().derecha_a_izquierda ? l.racimos.front().x0 : maximo);
  }
  return maximo;
}

// Byte nearest to a horizontal position, the counterpart of x_de. Positions outside the text go to
// the corresponding end, and an empty line gives 0.
std::size_t byte_en(const escritura::Maquetacion& m, float x) {
  if (m.lineas.empty() || m.lineas[0].racimos.empty()) return 0;
  const auto& l = m.lineas[0];
  if (x <= l.racimos.front().x0) return l.racimos.front().derecha_a_izquierda ? l.racimos.front().fin : l.racimos.front().inicio;
  for (const auto& r : l.racimos)
    if (x < r.x1) {
      const bool izquierda = x < (r.x0 + r.x1) / 2;
      // The half of the cluster decides the side: the left half is its start when reading left to
      // right and its end when reading right to left.
      return izquierda != r.derecha_a_izquierda ? r.inicio : r.fin;
    }
  return l.racimos.back().derecha_a_izquierda ? l.racimos.back().inicio : l.fin;
}

}  // namespace

std::unique_ptr<EstadoWidget> EntradaTexto::estado_nuevo() const { return std::make_unique<EstadoEntradaTexto>(); }

Nodo EntradaTexto::maquetar(Contexto&, Arbol& a, const Limites& l) {
  auto& st = a.de<EstadoEntradaTexto>();
  // El valor puede llegar cambiado por la actualización: el cursor queda en
  // un límite válido.
  if (st.valor_visto != valor_) {
    st.valor_visto = valor_;
    st.cursor = std::min(st.cursor, valor_.size());
    // Steps back over UTF-8 continuation bytes, those of the form 10xxxxxx. In "añ" the ñ takes
    // bytes 1 and 2, so a cursor at 2 returns to 1.
    while (st.cursor > 0 && st.cursor < valor_.size() && (static_cast<unsigned char>(valor_[st.cursor]) & 0xC0) == 0x80)
      --st.cursor;
    if (st.ancla) st.ancla = std::min(*st.ancla, st.cursor);
  }
  // The natural width is fixed at 200 and does not depend on the value, so typing does not resize
  // the field.
  const Tamano t = l.resolver(ancho_, Longitud::encoger(), {200, tamano_ * 1.3f + relleno_.vertical()});
  return {{0, 0, t.ancho, t.alto}, {}};
}

void EntradaTexto::dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado&, Cursor c) const {
  const auto& st = a.de<EstadoEntradaTexto>();
  EstadoEntrada e = EstadoEntrada::Activo;
  // Having no handler for typing is what makes the field disabled, and it prevails over focus and
  // hover.
  if (!al_escribir_) e = EstadoEntrada::Desactivado;
  else if (st.enfocada) e = EstadoEntrada::Enfocado;
  else if (c.sobre(n.limites)) e = EstadoEntrada::Encima;
  const AspectoEntrada as = estilo_(cx.tema, e);
  d::Cuadro q;
  q.limites = n.limites;
  q.borde = as.borde;
  p.cuadro(q, as.fondo);
  const Rectangulo dentro{n.limites.x + relleno_.izquierda, n.limites.y + relleno_.arriba,
                          std::max(0.0f, n.limites.ancho - relleno_.horizontal()), std::max(0.0f, n.limites.alto - relleno_.vertical())};
  auto clave = [&](const std::string& s) {
    d::ClaveTexto k;
    k.contenido = s;
    k.fuente = fuente_;
    k.tamano = tamano_;
    k.alto_linea = tamano_ * 1.3f;
    k.limites = {kInfinito, kInfinito};
    return k;
  };
  EdicionTexto ed(*this, st);
  if (st.enfocada && !ed.mostrado.empty()) {
    const auto& m = cx.textos.obtener(clave(ed.mostrado));
    // The visible cursor sits after the composition, so its bytes are added to the displayed
    // position.
    const float x = x_de(m, ed.a_mostrado(st.cursor) + st.composicion.size());
    // Scrolls just enough to show the cursor, with 1 pixel reserved for its width. In an area of
    // 100 with the cursor at 150, the scroll becomes 51 and the cursor is drawn at 99.
    if (x - st.desplazamiento > dentro.ancho - 1) st.desplazamiento = x - dentro.ancho + 1;
    if (x < st.desplazamiento) st.desplazamiento = x;
    // When text is deleted the scroll goes back, so that no empty gap remains on the right while
    // text is hidden on the left.
    st.desplazamiento = std::clamp(st.desplazamiento, 0.0f, std::max(0.0f, m.ancho - dentro.ancho + 1));
  } else if (ed.mostrado.empty()) {
    st.desplazamiento = 0;
  }
  if (ed.mostrado.empty()) {
    if (!marcador_.empty()) p.texto(cx.textos.obtener(clave(marcador_)), {dentro.x, dentro.y}, as.marcador, dentro);
  } else {
    const auto& m = cx.textos.obtener(clave(ed.mostrado));
    const float x0 = dentro.x - st.desplazamiento;
    // An anchor equal to the cursor is not a selection. The two ends are ordered by their pixels
    // as well as by their bytes, because in right-to-left text the later byte may be further left.
    if (st.enfocada && st.ancla && *st.ancla != st.cursor) {
      const float a1 = x_de(m, ed.a_mostrado(std::min(*st.ancla, st.cursor)));
      const float a2 = x_de(m, ed.a_mostrado(std::max(*st.ancla, st.cursor)));
      // The highlight is cut by hand to the inner area, since the selection may extend beyond what
      // the scroll shows.
      const float izq = std::max(dentro.x, x0 + std::min(a1, a2)), der = std::min(dentro.x + dentro.ancho, x0 + std::max(a1, a2));
      if (der > izq) p.cuadro({izq, dentro.y, der - izq, dentro.alto}, as.seleccion);
    }
    p.texto(m, {x0, dentro.y}, as.texto, dentro);
    if (!st.composicion.empty()) {
      // La composición, subrayada.
      const std::size_t i = ed.a_mostrado(st.cursor);
      const float c1 = x_de(m, i), c2 = x_de(m, i + st.composicion.size());
      p.cuadro({x0 + c1, dentro.y + dentro.alto - 1, c2 - c1, 1}, as.texto);
    }
  }
  if (st.enfocada) {
    const auto& m = cx.textos.obtener(clave(ed.mostrado));
    const float cx_ = dentro.x - st.desplazamiento + x_de(m, ed.a_mostrado(st.cursor) + st.composicion.size());
    const Rectangulo cursor{std::min(cx_, dentro.x + dentro.ancho - 1), dentro.y, 1, dentro.alto};
    const auto pasado = cx.ahora - st.desde;
    // Counts half periods since the last activity: even ones show the cursor, odd ones hide it.
    // After 1200 ms the phase is 2, so it is visible, and the next change comes at 1590 ms.
    // Resetting desde makes it visible at once while typing.
    const auto fase = pasado / kParpadeo;
    if (fase % 2 == 0 && (!st.ancla || *st.ancla == st.cursor)) p.cuadro(cursor, as.cursor);
    const Instante siguiente = st.desde + kParpadeo * (fase + 1);
    // Another widget may have asked for an earlier redraw, so the nearer of the two instants is
    // kept.
    if (!cx.proximo_dibujo || siguiente < *cx.proximo_dibujo) cx.proximo_dibujo = siguiente;
    const Punto t = p.traslacion();
    // The area for the input method is given with the painter's translation added, so that it is
    // not relative to a scrolled or displaced parent.
    cx.area_ime = Rectangulo{cursor.x + t.x, cursor.y + t.y, cursor.ancho, cursor.alto};
  }
}

Captura EntradaTexto::evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) {
  auto& st = a.de<EstadoEntradaTexto>();
  const bool sobre = c.sobre(n.limites);
  auto clave = [&](const std::string& s) {
    d::ClaveTexto k;
    k.contenido = s;
    k.fuente = fuente_;
    k.tamano = tamano_;
    k.alto_linea = tamano_ * 1.3f;
    k.limites = {kInfinito, kInfinito};
    return k;
  };
  // El desplazamiento del texto lo ajusta el dibujo (el cursor siempre a la
  // vista): una ráfaga de teclas no maqueta el texto en cada una.
  auto ajustar_vista = [&](const std::string&) {};
  // Restarts the blink so that the cursor is visible right after each change, and requests the
  // redraw.
  auto tocar = [&] {
    st.desde = cx.ahora;
    ef.pedir_redibujo();
  };
  // Common exit of the edits. The cursor, the anchor and the value seen are updated before
  // publishing, so the next maquetar recognises the value as its own. valor_ itself is not
  // modified here, and a result equal to it publishes nothing.
  auto proponer = [&](std::string nuevo, std::size_t cursor) {
    st.cursor = cursor;
    st.ancla.reset();
    st.valor_visto = nuevo;
    ajustar_vista(nuevo);
    tocar();
    if (nuevo != valor_) ef.publicar(al_escribir_(std::move(nuevo)));
  };
  auto seleccion = [&]() -> std::optional<std::pair<std::size_t, std::size_t>> {
    if (!st.ancla || *st.ancla == st.cursor) return std::nullopt;
    return std::make_pair(std::min(*st.ancla, st.cursor), std::max(*st.ancla, st.cursor));
  };
  // Inserts cleaned text in place of the selection, or at the cursor if there is none; typing and
  // pasting both come through here.
  auto insertar = [&](std::string_view entrada) {
    std::string limpio = limpiar(entrada);
    std::string v = valor_;
    std::size_t desde = st.cursor, hasta = st.cursor;
    if (auto s = seleccion()) std::tie(desde, hasta) = *s;
    desde = std::min(desde, v.size());
    hasta = std::min(hasta, v.size());
    const std::size_t queda = v.size() - (hasta - desde);
    // The limit counts bytes and what the selection frees. With a maximum of 10, a value of 8 and
    // 3 selected, 5 remain and 5 fit; if the text is longer it is cut at a grapheme boundary.
    const std::size_t cabe = maximo_ > queda ? maximo_ - queda : 0;
    if (limpio.size() > cabe) limpio.resize(cortar_en_grafema(limpio, cabe));
    v.replace(desde, hasta - desde, limpio);
    proponer(std::move(v), desde + limpio.size());
  };
  // When extending, the anchor is fixed at the starting point before the cursor moves, and later
  // movements keep it. Without extending, the selection is dropped.
  auto mover = [&](std::size_t destino, bool extender) {
    if (extender) {
      if (!st.ancla) st.ancla = st.cursor;
    } else {
      st.ancla.reset();
    }
    st.cursor = destino;
    ajustar_vista(valor_);
    tocar();
  };
  // Los grafemas alrededor del cursor: basta una ventana del texto (un
  // grafema no pasa de unas decenas de bytes), así una tecla no recorre un
  // valor largo entero.
  auto grafemas_cerca = [&](std::size_t b) {
    // Takes 128 bytes on each side, widened until neither end splits a UTF-8 character. Around
    // byte 1000 the window is 872 to 1128.
    std::size_t desde = b > 128 ? b - 128 : 0;
    while (desde > 0 && (static_cast<unsigned char>(valor_[desde]) & 0xC0) == 0x80) --desde;
    std::size_t hasta = std::min(valor_.size(), b + 128);
    while (hasta < valor_.size() && (static_cast<unsigned char>(valor_[hasta]) & 0xC0) == 0x80) ++hasta;
    auto g = escritura::limites_grafemas(std::string_view(valor_).substr(desde, hasta - desde));
    // The boundaries come relative to the window and are returned as offsets of the whole value.
    for (auto& x : g) x += desde;
    return g;
  };
  auto grafema_previo = [&](std::size_t b) {
    std::size_t r = 0;
    for (std::size_t x : grafemas_cerca(b))
      if (x < b) r = x;
    return r;
  };
  auto grafema_siguiente = [&](std::size_t b) {
    for (std::size_t x : grafemas_cerca(b))
      if (x > b) return x;
    return valor_.size();
  };
  // Palabras: en modo secreto no se revelan, los saltos van a los extremos.
  auto palabra_previa = [&](std::size_t b) -> std::size_t {
    if (secreta_) return 0;
    const auto p = escritura::limites_palabras(valor_);
    std::size_t r = 0;
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
      if (p[i] < b && escritura::es_palabra(valor_, p[i], p[i + 1])) r = p[i];
    return r;
  };
  // El trozo entre dos límites de palabra que contiene el byte `b` (el
  // último si `b` es el final).
  auto palabra_en = [&](std::size_t b) -> std::pair<std::size_t, std::size_t> {
    // In "hola mundo" the boundaries are 0, 4, 5 and 10: byte 4 gives the blank from 4 to 5, and
    // byte 10, the end, gives "mundo". An empty value gives an empty range.
    const auto p = escritura::limites_palabras(valor_);
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
      if (b < p[i + 1] || i + 2 == p.size()) return {p[i], p[i + 1]};
    return {b, b};
  };
  // Goes to the end of the first word that finishes after b: in "hola mundo", from 0 to 4 and from
  // 4 to 10.
  auto palabra_siguiente = [&](std::size_t b) -> std::size_t {
    if (secreta_) return valor_.size();
    const auto p = escritura::limites_palabras(valor_);
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
      if (p[i + 1] > b && escritura::es_palabra(valor_, p[i], p[i + 1])) return p[i + 1];
    return valor_.size();
  };

  if (std::holds_alternative<Evento::RatonMovido>(e.forma) || std::holds_alternative<Evento::RatonFuera>(e.forma)) {
    if (st.encima != sobre) {
      st.encima = sobre;
      ef.pedir_redibujo();
    }
    // The drag does not require the pointer to be over the field, just to have a position, so a
    // selection continues when the mouse goes past the edge.
    if (st.arrastrando && c.posicion && st.enfocada) {
      EdicionTexto ed(*this, st);
      const auto& m = cx.textos.obtener(clave(ed.mostrado));
      const std::size_t b = ed.de_mostrado(byte_en(m, c.posicion->x - n.limites.x - relleno_.izquierda + st.desplazamiento));
      if (b != st.cursor) {
        if (!st.ancla) st.ancla = st.cursor;
        st.cursor = b;
        ajustar_vista(valor_);
        tocar();
      }
      return Captura::Capturado;
    }
    return Captura::Ignorado;
  }
  if (const auto* b = std::get_if<Evento::BotonPulsado>(&e.forma); b && b->boton == BotonRaton::Izquierdo) {
    // A press outside takes the focus away but is not captured, so the widget that was pressed can
    // still receive it.
    if (!sobre) {
      if (st.enfocada) {
        st.enfocada = false;
        st.composicion.clear();
        ef.foco_cambiado = true;
        ef.pedir_redibujo();
      }
      return Captura::Ignorado;
    }
    // A disabled field swallows the press without taking the focus.
    if (!al_escribir_) return Captura::Capturado;
    const bool ya = st.enfocada;
    st.enfocada = true;
    // The composition is discarded before the text is laid out, so that the position pressed
    // corresponds to bytes of the value and not to provisional ones.
    st.composicion.clear();
    EdicionTexto ed(*this, st);
    const auto& m = cx.textos.obtener(clave(ed.mostrado));
    // Passes from pointer to text by removing the field's origin and padding and adding the
    // scroll: a pointer at 150, a field at 100, 10 of padding and a scroll of 20 give 60.
    const std::size_t pos = ed.de_mostrado(byte_en(m, c.posicion->x - n.limites.x - relleno_.izquierda + st.desplazamiento));
    st.arrastrando = true;
    if (b->clics >= 3) {
      // Triple clic: todo.
      st.ancla = 0;
      st.cursor = valor_.size();
      tocar();
    } else if (b->clics == 2) {
      // Doble clic: la palabra (o el blanco) bajo el ratón; en modo secreto
      // todo, que las palabras no se revelan.
      const auto [desde, hasta] = secreta_ ? std::pair<std::size_t, std::size_t>{0, valor_.size()} : palabra_en(pos);
      st.ancla = desde;
      st.cursor = hasta;
      tocar();
    } else {
      // Mayús+clic extiende desde el ancla (o desde el cursor) si la entrada
      // ya tenía el foco; sin él, el cursor de antes no se ve y no cuenta.
      mover(pos, b->mods.mayus && ya);
    }
    if (!ya) ef.foco_cambiado = true;
    return Captura::Capturado;
  }
  if (const auto* b = std::get_if<Evento::BotonSoltado>(&e.forma); b && b->boton == BotonRaton::Izquierdo) {
    // The release ends the drag wherever it happens, even outside the field.
    if (st.arrastrando) {
      st.arrastrando = false;
      return Captura::Capturado;
    }
    return Captura::Ignorado;
  }
  // Everything below needs the focus and a handler for typing, so the edits can call al_escribir_
  // without checking it again.
  if (!st.enfocada || !al_escribir_) return Captura::Ignorado;

  if (const auto* t = std::get_if<Evento::TextoEscrito>(&e.forma)) {
    // The confirmed text replaces the provisional one; leaving it would show both.
    st.composicion.clear();
    insertar(t->texto);
    return Captura::Capturado;
  }
  if (const auto* comp = std::get_if<Evento::Composicion>(&e.forma)) {
    // Just the provisional text changes. The value stays as it was and nothing is published until
    // TextoEscrito arrives.
    st.composicion = limpiar(comp->texto);
    ajustar_vista(valor_);
    tocar();
    return Captura::Capturado;
  }
  const auto* t = std::get_if<Evento::TeclaPulsada>(&e.forma);
  if (!t) return Captura::Ignorado;
  // Mientras se compone, las teclas son del método de entrada.
  if (!st.composicion.empty()) return Captura::Capturado;
  const bool ctrl = t->mods.control || t->mods.logo, mayus = t->mods.mayus;
  switch (t->tecla) {
    case Tecla::Intro:
      if (al_enviar_) ef.publicar(*al_enviar_);
      return Captura::Capturado;
    case Tecla::Escape:
      st.enfocada = false;
      st.ancla.reset();
      ef.foco_cambiado = true;
      ef.pedir_redibujo();
      return Captura::Capturado;
    case Tecla::Retroceso:
    case Tecla::Suprimir: {
      std::string v = valor_;
      // With a selection both keys delete it whole, and Ctrl makes no difference.
      if (auto s = seleccion()) {
        v.erase(s->first, s->second - s->first);
        proponer(std::move(v), s->first);
        return Captura::Capturado;
      }
      if (t->tecla == Tecla::Retroceso) {
        if (st.cursor == 0) return Captura::Capturado;
        // Deletes a whole grapheme, so a letter with combining accents goes in one press. With
        // Ctrl it reaches the start of the word, or the start of the value in secret mode.
        const std::size_t desde = ctrl ? palabra_previa(st.cursor) : grafema_previo(st.cursor);
        v.erase(desde, st.cursor - desde);
        proponer(std::move(v), desde);
      } else {
        if (st.cursor >= v.size()) return Captura::Capturado;
        const std::size_t hasta = ctrl ? palabra_siguiente(st.cursor) : grafema_siguiente(st.cursor);
        v.erase(st.cursor, hasta - st.cursor);
        proponer(std::move(v), st.cursor);
      }
      return Captura::Capturado;
    }
    case Tecla::Izquierda: {
      // Without Mayús, an arrow over a selection moves to its edge on that side instead of
      // advancing one grapheme. With bytes 2 to 6 selected, Izquierda leaves the cursor at 2 and
      // Derecha at 6.
      if (!mayus && seleccion()) {
        mover(seleccion()->first, false);
        return Captura::Capturado;
      }
      mover(ctrl ? palabra_previa(st.cursor) : grafema_previo(st.cursor), mayus);
      return Captura::Capturado;
    }
    case Tecla::Derecha: {
      if (!mayus && seleccion()) {
        mover(seleccion()->second, false);
        return Captura::Capturado;
      }
      mover(ctrl ? palabra_siguiente(st.cursor) : grafema_siguiente(st.cursor), mayus);
      return Captura::Capturado;
    }
    case Tecla::Inicio:
      mover(0, mayus);
      return Captura::Capturado;
    case Tecla::Fin:
      mover(valor_.size(), mayus);
      return Captura::Capturado;
    case Tecla::A:
      if (!ctrl) return Captura::Ignorado;
      (void)ajustar_vista;
      st.ancla = 0;
      st.cursor = valor_.size();
      tocar();
      return Captura::Capturado;
    case Tecla::C:
    case Tecla::X: {
      if (!ctrl) return Captura::Ignorado;
      // Una frase de paso no sale al portapapeles.
      auto s = seleccion();
      // The shortcut is captured even when there is nothing to copy; in secret mode X does not
      // delete either.
      if (secreta_ || !s) return Captura::Capturado;
      if (ef.plataforma) ef.plataforma->escribir_portapapeles(valor_.substr(s->first, s->second - s->first));
      if (t->tecla == Tecla::X) {
        std::string v = valor_;
        v.erase(s->first, s->second - s->first);
        proponer(std::move(v), s->first);
      }
      return Captura::Capturado;
    }
    case Tecla::V:
      if (!ctrl) return Captura::Ignorado;
      // What is pasted follows the same path as typed text: line breaks become spaces and the
      // maximum applies.
      if (ef.plataforma) insertar(ef.plataforma->leer_portapapeles());
      return Captura::Capturado;
    default:
      // Las demás teclas con el foco son de la entrada (su texto llega aparte).
      return ctrl ? Captura::Ignorado : Captura::Capturado;
  }
}

void EntradaTexto::recorrer(Arbol& a, const Nodo& n, const Visitante& v) {
  // In secret mode the text reported is empty, so neither the value nor its length leaves through
  // here. In plain mode an empty value is reported as its placeholder.
  InfoWidget i{"entrada", id(), secreta_ ? std::string() : (valor_.empty() ? marcador_ : valor_), n.limites, &a};
  i.desactivado = !al_escribir_;
  // The state is checked first because the tree entry may not have one, and de would have nothing
  // to read.
  i.enfocado = a.estado && a.de<EstadoEntradaTexto>().enfocada;
  i.secreta = secreta_;
  i.marcador = marcador_;
  v(i);
}

}  // namespace telar
