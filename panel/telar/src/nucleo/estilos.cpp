/*
 * Works out how each control looks from the theme and its interaction state. The functions keep
 * nothing between calls, so the look has to be asked for again when the state or the theme
 * changes. The filled buttons share de_tonos, while the checkbox and the switch get the colour of
 * their mark from sobre, once the fill is known. Background and text are mostly taken from the
 * same tone, so that one can be read on the other.
 */
#include "telar/estilos.hpp"

namespace telar::estilo {

namespace {

namespace d = telar::dibujo;

// Idle and pressed look the same, and only hovering uses the strong tone. A click is therefore
// seen as the button going back from strong to base.
AspectoCaja de_tonos(const TonosColor& t, const Tema& tema, EstadoInteraccion e) {
  AspectoCaja a;
  a.borde.radios = {2, 2, 2, 2};
  switch (e) {
    case EstadoInteraccion::Activo:
      a.fondo = d::Fondo::de_color(t.base.color);
      a.texto = t.base.texto;
      break;
    case EstadoInteraccion::Encima:
      a.fondo = d::Fondo::de_color(t.fuerte.color);
      a.texto = t.fuerte.texto;
      break;
    case EstadoInteraccion::Pulsado:
      a.fondo = d::Fondo::de_color(t.base.color);
      a.texto = t.base.texto;
      break;
    case EstadoInteraccion::Desactivado: {
      // Works on copies, since the theme is shared. The alpha is multiplied, not set: 1 becomes
      // 0.5 and 0.8 becomes 0.4, so a colour that was already translucent stays in proportion.
      Color f = t.base.color, x = t.base.texto;
      f.a *= 0.5f;
      x.a *= 0.5f;
      a.fondo = d::Fondo::de_color(f);
      a.texto = x;
      break;
    }
  }
  (void)tema;
  return a;
}

}  // namespace

AspectoCaja boton_primario(const Tema& t, EstadoInteraccion e) { return de_tonos(t.extendida.primario, t, e); }
AspectoCaja boton_secundario(const Tema& t, EstadoInteraccion e) { return de_tonos(t.extendida.secundario, t, e); }
AspectoCaja boton_exito(const Tema& t, EstadoInteraccion e) { return de_tonos(t.extendida.exito, t, e); }
AspectoCaja boton_peligro(const Tema& t, EstadoInteraccion e) { return de_tonos(t.extendida.peligro, t, e); }

// Only the text colour is set; background and border keep the defaults of AspectoCaja.
AspectoCaja boton_texto(const Tema& t, EstadoInteraccion e) {
  AspectoCaja a;
  Color c = t.extendida.primario.base.color;
  if (e == EstadoInteraccion::Encima) c = t.extendida.primario.fuerte.color;
  if (e == EstadoInteraccion::Desactivado) c.a *= 0.5f;
  a.texto = c;
  return a;
}

AspectoCaja contenedor_transparente(const Tema&) { return {}; }

AspectoCaja contenedor_caja(const Tema& t) {
  AspectoCaja a;
  a.fondo = d::Fondo::de_color(t.extendida.fondo.debil.color);
  a.texto = t.extendida.fondo.debil.texto;
  a.borde.radios = {2, 2, 2, 2};
  return a;
}

// Sets the idle look first, and each state then changes only what differs. A new state without its
// own branch would look idle.
AspectoEntrada entrada(const Tema& t, EstadoEntrada e) {
  const auto& x = t.extendida;
  AspectoEntrada a;
  a.fondo = d::Fondo::de_color(x.fondo.base.color);
  a.borde = {x.fondo.fuerte.color, 1, {2, 2, 2, 2}};
  a.texto = x.fondo.base.texto;
  a.marcador = x.secundario.base.color;
  a.seleccion = x.primario.debil.color;
  a.cursor = x.fondo.base.texto;
  if (e == EstadoEntrada::Encima) a.borde.color = x.fondo.base.texto;
  if (e == EstadoEntrada::Enfocado) a.borde.color = x.primario.fuerte.color;
  if (e == EstadoEntrada::Desactivado) {
    a.fondo = d::Fondo::de_color(x.fondo.debil.color);
    // The value of a disabled input takes the placeholder colour, so marcador has to be set before
    // this.
    a.texto = a.marcador;
  }
  return a;
}

// La marca de la casilla y la palanca del interruptor se leen sobre lo que
// tienen debajo con la misma regla que el texto de cada tono (contraste 4,5
// partiendo del texto de la paleta), en cada estado: el color de un tono no
// sirve cuando el relleno dibujado es otro.
namespace {

// The contrast is worked out with the full colour and the alpha is halved afterwards; a disabled
// mark is therefore fainter than the rule alone would give.
Color sobre(Color relleno, const Tema& t, bool apagado) {
  Color c = legible(relleno, t.paleta.texto);
  if (apagado) c.a *= 0.5f;
  return c;
}

}  // namespace

AspectoCasilla casilla(const Tema& t, EstadoInteraccion e, bool marcada) {
  const auto& x = t.extendida;
  AspectoCasilla a;
  const Tono& lleno = e == EstadoInteraccion::Encima ? x.primario.fuerte : x.primario.base;
  const Tono& vacio = e == EstadoInteraccion::Encima ? x.fondo.debil : x.fondo.base;
  Color relleno = marcada ? lleno.color : vacio.color;
  a.borde = {marcada ? lleno.color : x.fondo.mas_fuerte.color, 1, {2, 2, 2, 2}};
  a.texto = x.fondo.base.texto;
  const bool apagado = e == EstadoInteraccion::Desactivado;
  if (apagado) {
    // Disabled, the fill is the same whether marked or not; the border and the mark still tell
    // them apart.
    relleno = x.fondo.debil.color;
    a.texto = x.secundario.base.color;
  }
  a.fondo = d::Fondo::de_color(relleno);
  // Comes last because the mark has to suit the fill actually drawn, which the disabled state may
  // have just replaced.
  a.marca = sobre(relleno, t, apagado);
  return a;
}

AspectoInterruptor interruptor(const Tema& t, EstadoInteraccion e, bool activo) {
  const auto& x = t.extendida;
  AspectoInterruptor a;
  a.fondo = activo ? x.primario.base.color : x.fondo.fuerte.color;
  if (e == EstadoInteraccion::Encima) a.fondo = activo ? x.primario.fuerte.color : x.fondo.mas_fuerte.color;
  // Copied before the alpha is lowered, so a disabled switch keeps its outline at full strength
  // around the faded track.
  a.borde_fondo = a.fondo;
  const bool apagado = e == EstadoInteraccion::Desactivado;
  // Also worked out before fading the track: legible gets the colour as it is in the theme, and
  // the handle is dimmed separately.
  a.palanca = sobre(a.fondo, t, apagado);
  if (apagado) a.fondo.a *= 0.5f;
  return a;
}

AspectoDesplegable desplegable(const Tema& t, EstadoInteraccion e) {
  const auto& x = t.extendida;
  AspectoDesplegable a;
  a.fondo = d::Fondo::de_color(x.fondo.debil.color);
  a.borde = {e == EstadoInteraccion::Encima || e == EstadoInteraccion::Pulsado ? x.primario.fuerte.color
                                                                                 : x.fondo.fuerte.color,
             1,
             {2, 2, 2, 2}};
  a.texto = x.fondo.debil.texto;
  a.marcador = x.secundario.base.color;
  a.flecha = x.fondo.debil.texto;
  return a;
}

AspectoMenu menu(const Tema& t) {
  const auto& x = t.extendida;
  AspectoMenu a;
  a.fondo = d::Fondo::de_color(x.fondo.base.color);
  a.borde = {x.fondo.fuerte.color, 1, {0, 0, 0, 0}};
  a.sombra = {{0, 0, 0, 0.15f}, {0, 2}, 6};
  a.texto = x.fondo.base.texto;
  // Text and background of the chosen row come from the same tone; changing only one could make it
  // unreadable.
  a.texto_elegido = x.primario.base.texto;
  a.fondo_elegido = x.primario.base.color;
  return a;
}

AspectoBarra desplazable(const Tema& t, bool encima, bool arrastrando) {
  const auto& x = t.extendida;
  AspectoBarra a;
  a.carril = x.fondo.debil.color;
  a.asa = x.fondo.mas_fuerte.color;
  a.asa_encima = x.fondo.mas_fuerte_aun.color;
  // Dragging counts as hovering, because the pointer can leave the handle while the button is held
  // and the colour would flicker.
  if (encima || arrastrando) a.asa = a.asa_encima;
  return a;
}

// The same tone as the idle border of the inputs, so rules and frames match.
Color regla(const Tema& t) { return t.extendida.fondo.fuerte.color; }

}  // namespace telar::estilo
