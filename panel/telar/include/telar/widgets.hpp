/*
 * Declares the concrete widgets that a view builds and throws away, together with the small
 * functions that create them. A chain of setters fills each widget in, and the conversion to
 * Elemento then moves it to the heap, where its parent owns it. Layout comes first: maquetar
 * returns a Nodo, and dibujar, evento, recorrer and superposiciones receive that node along with
 * the matching Arbol. What has to outlast one view, such as a scroll offset or a text cursor,
 * lives in the EstadoWidget objects made by estado_nuevo, because the widgets hold only what the
 * latest view gave them.
 */
#pragma once
// Los controles del conjunto de herramientas. Cada uno se construye con la
// vista, con sus mensajes ya hechos, y se encadena: boton(texto("Sí"))
// .al_pulsar(Mensaje{...}).relleno({5, 10}).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "telar/dibujo/imagen.hpp"
#include "telar/estilos.hpp"
#include "telar/widget.hpp"

namespace telar {

// Writes each setter twice, chosen by the value category of the object. On a temporary it returns
// Clase&&, so the end of the chain can be moved into an Elemento; on a named object it returns an
// ordinary reference. The && form refers to the same temporary, so keep the result by value: a
// reference to it dangles once the full expression ends. Tipo cannot contain a comma outside
// parentheses, since the preprocessor would split it into two arguments; such a type needs an
// alias first.
#define TELAR_ENCADENAR(Clase, metodo, Tipo, campo) \
  Clase&& metodo(Tipo v) && {                       \
    campo = std::move(v);                           \
    return std::move(*this);                        \
  }                                                 \
  Clase& metodo(Tipo v) & {                         \
    campo = std::move(v);                           \
    return *this;                                   \
  }

class Texto final : public Widget {
 public:
  // Explicit, so a plain string does not silently become a widget; callers go through texto(...).
  explicit Texto(std::string contenido) : contenido_(std::move(contenido)) {}
  // A setter may share its name with a getter, as ancho does here, because the setter takes one
  // argument and the getter takes none.
  TELAR_ENCADENAR(Texto, tamano, float, tamano_)
  TELAR_ENCADENAR(Texto, alto_linea, float, alto_linea_)  // factor del tamaño
  TELAR_ENCADENAR(Texto, fuente, dibujo::Fuente, fuente_)
  TELAR_ENCADENAR(Texto, color, std::optional<Color>, color_)
  TELAR_ENCADENAR(Texto, ancho, Longitud, ancho_)
  TELAR_ENCADENAR(Texto, alineacion, dibujo::AlineacionH, alineacion_)
  Texto&& seminegrita() && {
    // Changes only the weight inside fuente_, whereas fuente(...) replaces the whole font. In a
    // chain this must come after fuente, or the 600 is lost. It exists only for temporaries, so a
    // named Texto needs std::move to call it.
    fuente_.peso = 600;
    return std::move(*this);
  }
  Texto&& monoespaciada() && {
    // "monospace" is a generic family name that FuentesSistema resolves to a real face, not the
    // name of one font. It touches a different field from seminegrita, so those two can be chained
    // in either order, but both must follow fuente(...).
    fuente_.familia = "monospace";
    return std::move(*this);
  }

  Longitud ancho() const override { return ancho_; }
  // Not const, unlike dibujar: whatever drawing needs from the layout has to be stored here or in
  // the returned node, so this must run on the same widget before it is drawn.
  Nodo maquetar(Contexto& cx, Arbol& a, const Limites& l) override;
  void dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const override;
  void recorrer(Arbol& a, const Nodo& n, const Visitante& v) override;

  const std::string& contenido() const { return contenido_; }

 private:
  std::string contenido_;
  // The line height is a product, so it follows the size: the defaults give 16 × 1.3 = 20.8, and
  // tamano(10) alone would give 13.
  float tamano_ = 16, alto_linea_ = 1.3f;
  dibujo::Fuente fuente_;
  // Empty means that no colour was chosen, which is not the same as black; dibujar also receives
  // the inherited text colour in Heredado.
  std::optional<Color> color_;
  Longitud ancho_ = Longitud::encoger();
  dibujo::AlineacionH alineacion_ = dibujo::AlineacionH::Izquierda;
  // Borrowed, not owned: null until a layout is set, and usable only while the owner of that
  // layout keeps it. Copying a Texto copies the pointer, not the layout.
  const escritura::Maquetacion* maquetado_ = nullptr;
};
inline Texto texto(std::string s) { return Texto(std::move(s)); }

class Columna;
class Fila;

// Fila o columna: sus hijos uno tras otro con un espacio entre ellos.
class Flex : public Widget {
 public:
  // The pointers are borrowed from hijos_. Each child has its own heap allocation, so they survive
  // the vector growing, but not the removal of a child.
  std::vector<Widget*> hijos() override;
  Longitud ancho() const override { return ancho_; }
  Longitud alto() const override { return alto_; }
  Nodo maquetar(Contexto& cx, Arbol& a, const Limites& l) override;
  void dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const override;
  Captura evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) override;
  void recorrer(Arbol& a, const Nodo& n, const Visitante& v) override;
  void superposiciones(Contexto& cx, Arbol& a, const Nodo& n, std::vector<std::unique_ptr<Superposicion>>& s) override;

 protected:
  // Protected, so outside code has to pick a derived class. The flag fixes the main axis for good:
  // true stacks downwards, false runs sideways, and no setter changes it later.
  explicit Flex(bool vertical) : vertical_(vertical) {}
  bool vertical_;
  std::vector<Elemento> hijos_;
  float espacio_ = 0;
  Relleno relleno_;
  Alineacion alineacion_ = Alineacion::Inicio;
  Longitud ancho_ = Longitud::encoger(), alto_ = Longitud::encoger();
  // kInfinito stands for no cap, so layout needs no separate flag for an unset maximum.
  float ancho_maximo_ = kInfinito;
};

// The setters are generated in each final class, not in Flex, so that they return the exact type.
// If they returned Flex&&, converting a chained FilaPartida to Elemento would build a plain Flex
// and lose its own maquetar. The two getters are repeated at the end because setters with the same
// names hide the inherited ones. con skips an empty Elemento, so a view can add an optional child
// without an if around the call.
#define TELAR_FLEX(Clase)                                                  \
  TELAR_ENCADENAR(Clase, espacio, float, espacio_)                         \
  TELAR_ENCADENAR(Clase, relleno, Relleno, relleno_)                       \
  TELAR_ENCADENAR(Clase, alinear, Alineacion, alineacion_)                 \
  TELAR_ENCADENAR(Clase, ancho, Longitud, ancho_)                          \
  TELAR_ENCADENAR(Clase, alto, Longitud, alto_)                            \
  TELAR_ENCADENAR(Clase, ancho_maximo, float, ancho_maximo_)               \
  Clase&& con(Elemento e) && {                                             \
    if (e) hijos_.push_back(std::move(e));                                 \
    return std::move(*this);                                               \
  }                                                                        \
  Clase& con(Elemento e) & {                                               \
    if (e) hijos_.push_back(std::move(e));                                 \
    return *this;                                                          \
  }                                                                        \
  Longitud ancho() const override { return ancho_; }                       \
  Longitud alto() const override { return alto_; }

class Columna final : public Flex {
 public:
  Columna() : Flex(true) {}
  // Takes the vector as it is, without the check for empty elements that con makes. Elemento can
  // only be moved, so the vector cannot be written as a braced list of elements; it has to be
  // filled with push_back or emplace_back.
  explicit Columna(std::vector<Elemento> h) : Flex(true) { hijos_ = std::move(h); }
  TELAR_FLEX(Columna)
};
class Fila final : public Flex {
 public:
  Fila() : Flex(false) {}
  explicit Fila(std::vector<Elemento> h) : Flex(false) { hijos_ = std::move(h); }
  TELAR_FLEX(Fila)
};

// Una fila que pasa a otra línea los hijos que ya no caben en el ancho; las
// líneas van separadas por `espacio_lineas` y cada hijo se alinea dentro de
// la suya.
class FilaPartida final : public Flex {
 public:
  // Starts as a row and replaces only the layout step. Drawing, events, traversal and overlays
  // remain those of Flex, working from the nodes that this maquetar returns.
  FilaPartida() : Flex(false) {}
  TELAR_FLEX(FilaPartida)
  TELAR_ENCADENAR(FilaPartida, espacio_lineas, float, espacio_lineas_)
  Nodo maquetar(Contexto& cx, Arbol& a, const Limites& l) override;

 private:
  // Independent of espacio_, which separates neighbours within one line. With espacio(8) and
  // espacio_lineas(4), children on a line are 8 apart and the lines are 4 apart.
  float espacio_lineas_ = 0;
};

// The fold over the comma operator runs from left to right, so the children keep the order of the
// arguments, and no arguments at all give an empty column. A temporary is moved in. A named Texto
// is copied, while a named widget that owns an Elemento cannot be copied and must be passed with
// std::move.
template <class... E>
Columna columna(E&&... e) {
  // A named local selects the & overload of con, which modifies it in place; returning it by name
  // then moves it or builds it directly in the caller.
  Columna c;
  (c.con(Elemento(std::forward<E>(e))), ...);
  return c;
}
template <class... E>
Fila fila(E&&... e) {
  Fila f;
  (f.con(Elemento(std::forward<E>(e))), ...);
  return f;
}

class Contenedor final : public Widget {
 public:
  // Takes ownership of exactly one child, and no setter replaces it afterwards.
  explicit Contenedor(Elemento contenido) : contenido_(std::move(contenido)) {}
  TELAR_ENCADENAR(Contenedor, relleno, Relleno, relleno_)
  TELAR_ENCADENAR(Contenedor, ancho, Longitud, ancho_)
  TELAR_ENCADENAR(Contenedor, alto, Longitud, alto_)
  TELAR_ENCADENAR(Contenedor, ancho_maximo, float, ancho_maximo_)
  TELAR_ENCADENAR(Contenedor, alto_maximo, float, alto_maximo_)
  TELAR_ENCADENAR(Contenedor, alinear_x, Alineacion, alinear_x_)
  TELAR_ENCADENAR(Contenedor, alinear_y, Alineacion, alinear_y_)
  TELAR_ENCADENAR(Contenedor, estilo, EstiloContenedor, estilo_)
  Contenedor&& centrar() && {
    // Sets both axes at once, so a later alinear_x or alinear_y in the chain still overrides its
    // own axis.
    alinear_x_ = alinear_y_ = Alineacion::Centro;
    return std::move(*this);
  }

  // The list has one entry in every case, so an empty Elemento would show up as a null pointer
  // rather than as an empty list. Give the container real content.
  std::vector<Widget*> hijos() override { return {contenido_.get()}; }
  Longitud ancho() const override { return ancho_; }
  Longitud alto() const override { return alto_; }
  Nodo maquetar(Contexto& cx, Arbol& a, const Limites& l) override;
  void dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const override;
  Captura evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) override;
  void recorrer(Arbol& a, const Nodo& n, const Visitante& v) override;
  void superposiciones(Contexto& cx, Arbol& a, const Nodo& n, std::vector<std::unique_ptr<Superposicion>>& s) override;

 private:
  Elemento contenido_;
  Relleno relleno_;
  Longitud ancho_ = Longitud::encoger(), alto_ = Longitud::encoger();
  float ancho_maximo_ = kInfinito, alto_maximo_ = kInfinito;
  Alineacion alinear_x_ = Alineacion::Inicio, alinear_y_ = Alineacion::Inicio;
  EstiloContenedor estilo_;
};
inline Contenedor contenedor(Elemento e) { return Contenedor(std::move(e)); }

class Espacio final : public Widget {
 public:
  // Not explicit, because the helper functions below return it from a braced pair of lengths.
  Espacio(Longitud ancho, Longitud alto) : ancho_(ancho), alto_(alto) {}
  Longitud ancho() const override { return ancho_; }
  Longitud alto() const override { return alto_; }
  Nodo maquetar(Contexto& cx, Arbol& a, const Limites& l) override;
  // Nothing to paint: its whole effect is the size that maquetar gives its node.
  void dibujar(Contexto&, const Arbol&, const Nodo&, Pintor&, const Heredado&, Cursor) const override {}

 private:
  Longitud ancho_, alto_;
};
// Asks to fill only the width and shrinks in height, so it can push siblings in a row apart
// without making the row taller. espacio_vertical does the same with the axes swapped.
inline Espacio espacio_horizontal() { return {Longitud::llenar(), Longitud::encoger()}; }
inline Espacio espacio_vertical() { return {Longitud::encoger(), Longitud::llenar()}; }
inline Espacio espacio(float ancho, float alto) { return {Longitud::fija(ancho), Longitud::fija(alto)}; }

// Capas una encima de otra, del tamaño de la primera.
class Pila final : public Widget {
 public:
  TELAR_ENCADENAR(Pila, ancho, Longitud, ancho_)
  TELAR_ENCADENAR(Pila, alto, Longitud, alto_)
  Pila&& con(Elemento e) && {
    // Skipping empties also affects the size. The first layer actually stored is the one that
    // counts, so if the first argument is empty, the second takes over that role.
    if (e) capas_.push_back(std::move(e));
    return std::move(*this);
  }
  Pila& con(Elemento e) & {
    if (e) capas_.push_back(std::move(e));
    return *this;
  }
  std::vector<Widget*> hijos() override;
  Longitud ancho() const override { return ancho_; }
  Longitud alto() const override { return alto_; }
  Nodo maquetar(Contexto& cx, Arbol& a, const Limites& l) override;
  void dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const override;
  Captura evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) override;
  void recorrer(Arbol& a, const Nodo& n, const Visitante& v) override;
  void superposiciones(Contexto& cx, Arbol& a, const Nodo& n, std::vector<std::unique_ptr<Superposicion>>& s) override;

 private:
  std::vector<Elemento> capas_;
  Longitud ancho_ = Longitud::encoger(), alto_ = Longitud::encoger();
};
// The argument order is the stacking order, from the bottom up: put the layer that should decide
// the size first and a modal layer last.
template <class... E>
Pila pila(E&&... e) {
  Pila p;
  (p.con(Elemento(std::forward<E>(e))), ...);
  return p;
}

// Se queda con todo el ratón dentro de sus límites (una capa modal).
class Opaco final : public Widget {
 public:
  explicit Opaco(Elemento contenido) : contenido_(std::move(contenido)) {}
  std::vector<Widget*> hijos() override { return {contenido_.get()}; }
  // Passes on the child's own wish, so wrapping something in Opaco does not change how a parent
  // sizes it. widget() dereferences without checking, so the content must not be empty.
  Longitud ancho() const override { return contenido_.widget().ancho(); }
  Longitud alto() const override { return contenido_.widget().alto(); }
  Nodo maquetar(Contexto& cx, Arbol& a, const Limites& l) override;
  void dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const override;
  Captura evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) override;
  void recorrer(Arbol& a, const Nodo& n, const Visitante& v) override;
  void superposiciones(Contexto& cx, Arbol& a, const Nodo& n, std::vector<std::unique_ptr<Superposicion>>& s) override;

 private:
  Elemento contenido_;
};
inline Opaco opaco(Elemento e) { return Opaco(std::move(e)); }

class Boton final : public Widget {
 public:
  explicit Boton(Elemento contenido) : contenido_(std::move(contenido)) {}
  // Sin mensaje el botón está desactivado.
  TELAR_ENCADENAR(Boton, al_pulsar, std::optional<Mensaje>, mensaje_)
  TELAR_ENCADENAR(Boton, relleno, Relleno, relleno_)
  TELAR_ENCADENAR(Boton, ancho, Longitud, ancho_)
  TELAR_ENCADENAR(Boton, alto, Longitud, alto_)
  TELAR_ENCADENAR(Boton, estilo, EstiloBoton, estilo_)

  std::vector<Widget*> hijos() override { return {contenido_.get()}; }
  // The state of an interaction cannot live in the Boton, since the next view builds another one.
  // The object returned here goes into the Arbol and is kept for as long as reconciliar can match
  // it to a control.
  std::unique_ptr<EstadoWidget> estado_nuevo() const override;
  Longitud ancho() const override { return ancho_; }
  Longitud alto() const override { return alto_; }
  Nodo maquetar(Contexto& cx, Arbol& a, const Limites& l) override;
  void dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const override;
  Captura evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) override;
  void recorrer(Arbol& a, const Nodo& n, const Visitante& v) override;

 private:
  Elemento contenido_;
  // A finished message is enough because a press carries no data. Casilla and EntradaTexto hold
  // functions instead, as their message depends on the new value.
  std::optional<Mensaje> mensaje_;
  Relleno relleno_{5, 10};
  Longitud ancho_ = Longitud::encoger(), alto_ = Longitud::encoger();
  EstiloBoton estilo_ = estilo::boton_primario;
};
inline Boton boton(Elemento contenido) { return Boton(std::move(contenido)); }

class EntradaTexto final : public Widget {
 public:
  // valor is the text for this view only. An edit goes out through al_escribir as a message, and
  // the program hands the updated text back when it builds the next view.
  EntradaTexto(std::string marcador, std::string valor) : marcador_(std::move(marcador)), valor_(std::move(valor)) {}
  // Sin él, la entrada está desactivada.
  TELAR_ENCADENAR(EntradaTexto, al_escribir, std::function<Mensaje(std::string)>, al_escribir_)
  TELAR_ENCADENAR(EntradaTexto, al_enviar, std::optional<Mensaje>, al_enviar_)
  TELAR_ENCADENAR(EntradaTexto, secreta, bool, secreta_)
  TELAR_ENCADENAR(EntradaTexto, id, std::string, id_)
  TELAR_ENCADENAR(EntradaTexto, tamano, float, tamano_)
  TELAR_ENCADENAR(EntradaTexto, relleno, Relleno, relleno_)
  TELAR_ENCADENAR(EntradaTexto, ancho, Longitud, ancho_)
  TELAR_ENCADENAR(EntradaTexto, fuente, dibujo::Fuente, fuente_)
  TELAR_ENCADENAR(EntradaTexto, estilo, EstiloEntrada, estilo_)
  // Bytes como mucho: lo que pase de ahí (al pegar) se corta en un grafema.
  TELAR_ENCADENAR(EntradaTexto, maximo, std::size_t, maximo_)

  const std::string* id() const override { return id_.empty() ? nullptr : &id_; }
  std::unique_ptr<EstadoWidget> estado_nuevo() const override;
  // Only the width can be set. alto keeps the shrinking default of Widget, so the height comes out
  // of maquetar.
  Longitud ancho() const override { return ancho_; }
  Nodo maquetar(Contexto& cx, Arbol& a, const Limites& l) override;
  void dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const override;
  Captura evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) override;
  void recorrer(Arbol& a, const Nodo& n, const Visitante& v) override;

 private:
  friend struct EdicionTexto;
  std::string marcador_, valor_;
  // An empty std::function throws std::bad_function_call when called, so it has to be tested
  // first; that same test tells whether the entry is enabled.
  std::function<Mensaje(std::string)> al_escribir_;
  std::optional<Mensaje> al_enviar_;
  bool secreta_ = false;
  // Empty means no id, and id() then returns null. With an id, reconciliar can find the state
  // again after the control moves in the tree, so the cursor and focus are not lost when siblings
  // appear or vanish.
  std::string id_;
  float tamano_ = 16;
  Relleno relleno_{5};
  Longitud ancho_ = Longitud::llenar();
  dibujo::Fuente fuente_;
  EstiloEntrada estilo_ = estilo::entrada;
  // The default is 65536 bytes, not characters. Under maximo(3), pasting "ñññ" into an empty entry
  // leaves one "ñ": each takes two bytes in UTF-8, and the second would end at byte 4.
  std::size_t maximo_ = 64 * 1024;
};
inline EntradaTexto entrada_texto(std::string marcador, std::string valor) {
  return EntradaTexto(std::move(marcador), std::move(valor));
}

class Casilla final : public Widget {
 public:
  // marcada has no setter: the mark belongs to the program and changes when a later view builds
  // the box with another value.
  Casilla(std::string etiqueta, bool marcada) : etiqueta_(std::move(etiqueta)), marcada_(marcada) {}
  TELAR_ENCADENAR(Casilla, al_cambiar, std::function<Mensaje(bool)>, al_cambiar_)
  TELAR_ENCADENAR(Casilla, tamano_texto, float, tamano_texto_)
  TELAR_ENCADENAR(Casilla, estilo, EstiloCasilla, estilo_)
  std::unique_ptr<EstadoWidget> estado_nuevo() const override;
  Nodo maquetar(Contexto& cx, Arbol& a, const Limites& l) override;
  void dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const override;
  Captura evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) override;
  void recorrer(Arbol& a, const Nodo& n, const Visitante& v) override;

 private:
  std::string etiqueta_;
  bool marcada_;
  // Empty until al_cambiar is chained, so check it before calling.
  std::function<Mensaje(bool)> al_cambiar_;
  float tamano_texto_ = 16;
  EstiloCasilla estilo_ = estilo::casilla;
};
inline Casilla casilla(std::string etiqueta, bool marcada) { return Casilla(std::move(etiqueta), marcada); }

class Interruptor final : public Widget {
 public:
  // Follows the same contract as Casilla: the view supplies the position, and al_cambiar turns a
  // change into a message for the program.
  Interruptor(std::string etiqueta, bool activo) : etiqueta_(std::move(etiqueta)), activo_(activo) {}
  TELAR_ENCADENAR(Interruptor, al_cambiar, std::function<Mensaje(bool)>, al_cambiar_)
  TELAR_ENCADENAR(Interruptor, tamano_texto, float, tamano_texto_)
  TELAR_ENCADENAR(Interruptor, estilo, EstiloInterruptor, estilo_)
  std::unique_ptr<EstadoWidget> estado_nuevo() const override;
  Nodo maquetar(Contexto& cx, Arbol& a, const Limites& l) override;
  void dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const override;
  Captura evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) override;
  void recorrer(Arbol& a, const Nodo& n, const Visitante& v) override;

 private:
  std::string etiqueta_;
  bool activo_;
  std::function<Mensaje(bool)> al_cambiar_;
  float tamano_texto_ = 16;
  EstiloInterruptor estilo_ = estilo::interruptor;
};
inline Interruptor interruptor(std::string etiqueta, bool activo) { return Interruptor(std::move(etiqueta), activo); }

// La lista desplegable sin tipo: las opciones ya como textos y la elegida
// por su índice o por su texto. `desplegable<T>` la construye desde valores.
class Desplegable final : public Widget {
 public:
  // The choice arrives in two independent parts. elegida is a position in opciones and must be
  // below its size; texto_elegida is what to show, and it may be present without an index when the
  // chosen value is not on the list.
  Desplegable(std::vector<std::string> opciones, std::optional<std::size_t> elegida, std::optional<std::string> texto_elegida,
              std::function<Mensaje(std::size_t)> al_elegir)
      : opciones_(std::move(opciones)), elegida_(elegida), texto_elegida_(std::move(texto_elegida)),
        al_elegir_(std::move(al_elegir)) {}
  TELAR_ENCADENAR(Desplegable, marcador, std::optional<std::string>, marcador_)
  TELAR_ENCADENAR(Desplegable, tamano, float, tamano_)
  TELAR_ENCADENAR(Desplegable, relleno, Relleno, relleno_)
  TELAR_ENCADENAR(Desplegable, ancho, Longitud, ancho_)
  TELAR_ENCADENAR(Desplegable, estilo, EstiloDesplegable, estilo_)
  TELAR_ENCADENAR(Desplegable, estilo_menu, EstiloMenu, estilo_menu_)
  // Alto máximo del menú; más opciones se desplazan.
  TELAR_ENCADENAR(Desplegable, alto_menu, float, alto_menu_)

  std::unique_ptr<EstadoWidget> estado_nuevo() const override;
  Longitud ancho() const override { return ancho_; }
  Nodo maquetar(Contexto& cx, Arbol& a, const Limites& l) override;
  void dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const override;
  Captura evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) override;
  void recorrer(Arbol& a, const Nodo& n, const Visitante& v) override;
  void superposiciones(Contexto& cx, Arbol& a, const Nodo& n, std::vector<std::unique_ptr<Superposicion>>& s) override;

 private:
  friend class MenuDesplegable;
  std::vector<std::string> opciones_;
  std::optional<std::size_t> elegida_;
  std::optional<std::string> texto_elegida_;
  // Receives a position, not a text, so two options with the same label remain distinct.
  std::function<Mensaje(std::size_t)> al_elegir_;
  std::optional<std::string> marcador_;
  float tamano_ = 14;
  Relleno relleno_{5, 10};
  Longitud ancho_ = Longitud::encoger();
  EstiloDesplegable estilo_ = estilo::desplegable;
  EstiloMenu estilo_menu_ = estilo::menu;
  float alto_menu_ = 260;
};

// Las opciones de tipo T, cada una mostrada por `mostrar`; elegir una manda
// el mensaje hecho de una copia de ella. La elegida se muestra aunque no
// esté entre las opciones.
template <class T>
Desplegable desplegable(std::vector<T> opciones, std::optional<T> elegida, std::function<std::string(const T&)> mostrar,
                        std::function<Mensaje(T)> al_elegir) {
  // Labels are worked out here, during the view, and mostrar is not kept afterwards. T has to
  // support ==, and callers passing lambdas must name it, as in desplegable<int>(...), because T
  // cannot be deduced from a lambda.
  std::vector<std::string> textos;
  textos.reserve(opciones.size());
  std::optional<std::size_t> indice;
  for (std::size_t i = 0; i < opciones.size(); ++i) {
    textos.push_back(mostrar(opciones[i]));
    // The !indice test keeps the first match when values repeat. With options 1, 2, 2 and 2
    // chosen, the index is 1; with 5 chosen it stays empty, and only texto_elegida carries the
    // choice.
    if (!indice && elegida && opciones[i] == *elegida) indice = i;
  }
  std::optional<std::string> texto_elegida;
  if (elegida) texto_elegida = mostrar(*elegida);
  // Must come after the loop, since it empties opciones. The shared pointer lets every copy of the
  // callback use one vector instead of duplicating the options each time the std::function is
  // copied.
  auto copia = std::make_shared<std::vector<T>>(std::move(opciones));
  // The index is not checked, so it must come from the same list of labels, whose positions match
  // the vector one for one. f takes T by value, which leaves the stored option intact for a later
  // choice.
  return Desplegable(std::move(textos), indice, std::move(texto_elegida),
                     [copia, f = std::move(al_elegir)](std::size_t i) { return f((*copia)[i]); });
}

enum class Posicion : std::uint8_t { Arriba, Abajo, Izquierda, Derecha, SigueRaton };

class Consejo final : public Widget {
 public:
  // Both elements are owned and both are listed by hijos, content first, so the hint has its place
  // in the state tree even while it is not on screen.
  Consejo(Elemento contenido, Elemento consejo, Posicion posicion)
      : contenido_(std::move(contenido)), consejo_(std::move(consejo)), posicion_(posicion) {}
  TELAR_ENCADENAR(Consejo, espera, std::chrono::milliseconds, espera_)
  TELAR_ENCADENAR(Consejo, separacion, float, separacion_)
  TELAR_ENCADENAR(Consejo, estilo, EstiloContenedor, estilo_)
  std::vector<Widget*> hijos() override { return {contenido_.get(), consejo_.get()}; }
  std::unique_ptr<EstadoWidget> estado_nuevo() const override;
  // Only the content counts here: the hint's size never reaches the parent, so adding one does not
  // shift the surrounding layout. The content must not be empty, as widget() does not check.
  Longitud ancho() const override { return contenido_.widget().ancho(); }
  Longitud alto() const override { return contenido_.widget().alto(); }
  Nodo maquetar(Contexto& cx, Arbol& a, const Limites& l) override;
  void dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const override;
  Captura evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) override;
  void recorrer(Arbol& a, const Nodo& n, const Visitante& v) override;
  void superposiciones(Contexto& cx, Arbol& a, const Nodo& n, std::vector<std::unique_ptr<Superposicion>>& s) override;

 private:
  friend class CapaConsejo;
  Elemento contenido_, consejo_;
  Posicion posicion_;
  std::chrono::milliseconds espera_{500};
  float separacion_ = 4;
  EstiloContenedor estilo_ = estilo::contenedor_caja;
};
inline Consejo consejo(Elemento contenido, Elemento texto, Posicion p) {
  return Consejo(std::move(contenido), std::move(texto), p);
}

class Svg final : public Widget {
 public:
  explicit Svg(dibujo::ManejadorSvg m) : svg_(std::move(m)) {}
  TELAR_ENCADENAR(Svg, ancho, Longitud, ancho_)
  TELAR_ENCADENAR(Svg, alto, Longitud, alto_)
  TELAR_ENCADENAR(Svg, estilo, EstiloSvg, estilo_)
  TELAR_ENCADENAR(Svg, opacidad, float, opacidad_)
  Longitud ancho() const override { return ancho_; }
  Longitud alto() const override { return alto_; }
  // With both lengths left to shrink, the size has to come from the drawing itself. Contexto
  // carries the renderer for that purpose, and its pointer is null by default.
  Nodo maquetar(Contexto& cx, Arbol& a, const Limites& l) override;
  void dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const override;
  void recorrer(Arbol& a, const Nodo& n, const Visitante& v) override;

 private:
  dibujo::ManejadorSvg svg_;
  Longitud ancho_ = Longitud::encoger(), alto_ = Longitud::encoger();
  EstiloSvg estilo_;
  // 1 is fully opaque; the setter stores its argument without clamping it to the range from 0 to
  // 1.
  float opacidad_ = 1;
};
// Un SVG de bytes en memoria; el id sale de su contenido, así que los mismos
// bytes son la misma imagen para la caché.
Svg svg_de_bytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes);

class Regla final : public Widget {
 public:
  explicit Regla(float grosor) : grosor_(grosor) {}
  TELAR_ENCADENAR(Regla, estilo, EstiloRegla, estilo_)
  Longitud ancho() const override { return Longitud::llenar(); }
  Longitud alto() const override { return Longitud::fija(grosor_); }
  Nodo maquetar(Contexto& cx, Arbol& a, const Limites& l) override;
  void dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const override;

 private:
  float grosor_;
  EstiloRegla estilo_ = estilo::regla;
};
inline Regla regla_horizontal(float grosor) { return Regla(grosor); }

class AreaRaton final : public Widget {
 public:
  explicit AreaRaton(Elemento contenido) : contenido_(std::move(contenido)) {}
  TELAR_ENCADENAR(AreaRaton, al_pulsar, std::optional<Mensaje>, al_pulsar_)
  TELAR_ENCADENAR(AreaRaton, al_soltar, std::optional<Mensaje>, al_soltar_)
  TELAR_ENCADENAR(AreaRaton, al_entrar, std::optional<Mensaje>, al_entrar_)
  TELAR_ENCADENAR(AreaRaton, al_salir, std::optional<Mensaje>, al_salir_)
  TELAR_ENCADENAR(AreaRaton, al_pulsar_derecho, std::optional<Mensaje>, al_derecho_)
  std::vector<Widget*> hijos() override { return {contenido_.get()}; }
  // Entering and leaving are changes between one event and the next, so the previous situation has
  // to be remembered outside the widget, which a new view may replace in between.
  std::unique_ptr<EstadoWidget> estado_nuevo() const override;
  Longitud ancho() const override { return contenido_.widget().ancho(); }
  Longitud alto() const override { return contenido_.widget().alto(); }
  Nodo maquetar(Contexto& cx, Arbol& a, const Limites& l) override;
  void dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const override;
  Captura evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) override;
  void recorrer(Arbol& a, const Nodo& n, const Visitante& v) override;
  void superposiciones(Contexto& cx, Arbol& a, const Nodo& n, std::vector<std::unique_ptr<Superposicion>>& s) override;

 private:
  Elemento contenido_;
  // The five are independent, and each stays empty until its setter is used. The one set by
  // al_pulsar_derecho is stored as al_derecho_.
  std::optional<Mensaje> al_pulsar_, al_soltar_, al_entrar_, al_salir_, al_derecho_;
};
inline AreaRaton area_raton(Elemento e) { return AreaRaton(std::move(e)); }

// Un área de desplazamiento vertical con la barra por omisión: rueda,
// arrastre del asa y clic en el carril (una página).
class Desplazable final : public Widget {
 public:
  explicit Desplazable(Elemento contenido) : contenido_(std::move(contenido)) {}
  TELAR_ENCADENAR(Desplazable, ancho, Longitud, ancho_)
  TELAR_ENCADENAR(Desplazable, alto, Longitud, alto_)
  TELAR_ENCADENAR(Desplazable, id, std::string, id_)
  TELAR_ENCADENAR(Desplazable, estilo, EstiloDesplazable, estilo_)
  const std::string* id() const override { return id_.empty() ? nullptr : &id_; }
  std::vector<Widget*> hijos() override { return {contenido_.get()}; }
  // The scroll position is kept in this state and not in the widget, so rebuilding the view does
  // not send the content back to the top.
  std::unique_ptr<EstadoWidget> estado_nuevo() const override;
  Longitud ancho() const override { return ancho_; }
  Longitud alto() const override { return alto_; }
  Nodo maquetar(Contexto& cx, Arbol& a, const Limites& l) override;
  void dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const override;
  Captura evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) override;
  void recorrer(Arbol& a, const Nodo& n, const Visitante& v) override;
  void superposiciones(Contexto& cx, Arbol& a, const Nodo& n, std::vector<std::unique_ptr<Superposicion>>& s) override;

 private:
  Elemento contenido_;
  Longitud ancho_ = Longitud::llenar(), alto_ = Longitud::llenar();
  // Worth setting when the area can change place among its siblings: without an id, the state is
  // kept only where position and type still match.
  std::string id_;
  EstiloDesplazable estilo_ = estilo::desplazable;
};
inline Desplazable desplazable(Elemento e) { return Desplazable(std::move(e)); }

// Estados que se pueden leer desde fuera (pruebas, simulador).
struct EstadoDesplazable : EstadoWidget {
  // The useful range runs from 0 to alto_contenido minus alto_vista. Content 1000 high in a view
  // of 300 can scroll by 700 at most, and content shorter than the view has nowhere to go.
  float desplazamiento = 0;
  float alto_contenido = 0, alto_vista = 0;
  // Empty when the handle is not being dragged. Keeping the distance stops the handle from jumping
  // under the pointer: grabbed at 130 with its top at 100, it stores 30, so a pointer at 150 puts
  // the top at 120.
  std::optional<float> arrastre;  // distancia del ratón al principio del asa
  bool encima = false;
};

struct EstadoEntradaTexto : EstadoWidget {
  bool enfocada = false;
  // Counts bytes, not letters: after "añ" the cursor is at 3. It must stay on a boundary such as
  // those from limites_grafemas, or an edit would split a character.
  std::size_t cursor = 0;              // byte del valor
  // Empty means no selection, which differs from an anchor at byte 0, so test it with has_value
  // and not by comparing with zero.
  std::optional<std::size_t> ancla;    // principio de la selección
  // Kept apart from the value, so a composition that is cancelled leaves the text as it was.
  std::string composicion;             // del método de entrada, sin confirmar
  bool arrastrando = false;
  bool encima = false;
  // Mutable because dibujar receives the Arbol as const and still has to adjust this offset.
  mutable float desplazamiento = 0;    // del texto dentro del campo (lo ajusta el dibujo)
  Instante desde{};                    // último cambio (parpadeo del cursor)
  // The program may replace the text between two views, and comparing with this copy reveals it.
  // The cursor and anchor are offsets into the old text: a cursor at 10 is out of range once the
  // new value has only 4 bytes.
  std::string valor_visto;             // el valor de la última vista
};

}  // namespace telar
