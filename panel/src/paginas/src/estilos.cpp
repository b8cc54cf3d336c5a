/*
 * Turns the theme into the look of the panel and builds the small pieces its pages share. The
 * style functions take the theme, and for buttons also the interaction state, and return a box
 * with background, border and text colour, mostly through a few private helpers. Colour is not
 * fixed when an element is built: con_color attaches a function that reads the theme when the
 * style is evaluated. The text builders start from texto_de, and labels, fields, badges and cards
 * are composed from them. Two formatters at the end turn action codes and network clashes into
 * readable lists.
 */
#include "paginas/estilos.hpp"

#include <algorithm>

namespace panel {

namespace {

namespace d = telar::dibujo;
using telar::AspectoCaja;
using telar::EstadoInteraccion;
using telar::Longitud;

d::Borde borde(Color c, float ancho, float radio) {
  d::Borde b;
  b.color = c;
  b.ancho = ancho;
  b.radios = {radio, radio, radio, radio};
  return b;
}

// Zero width and a transparent colour, but the radius still counts: it is what rounds the corners
// of a filled background.
d::Borde sin_borde(float radio) { return borde({0, 0, 0, 0}, 0, radio); }

std::optional<d::Fondo> fondo(Color c) { return d::Fondo::de_color(c); }

// Los botones llenos: el tono base, el fuerte al pasar por encima y los dos
// (fondo y texto) a media opacidad desactivados.
AspectoCaja boton_lleno(const telar::TonosColor& tonos, EstadoInteraccion e) {
  // In the filled states the text keeps the colour of the base tone, even over the stronger
  // background, so only the surface changes on hover. Pressing goes back to the base look.
  AspectoCaja a;
  a.borde = sin_borde(6);
  switch (e) {
    case EstadoInteraccion::Activo:
    case EstadoInteraccion::Pulsado:
      a.fondo = fondo(tonos.base.color);
      a.texto = tonos.base.texto;
      break;
    case EstadoInteraccion::Encima:
      a.fondo = fondo(tonos.fuerte.color);
      a.texto = tonos.base.texto;
      break;
    case EstadoInteraccion::Desactivado:
      a.fondo = fondo(con_alfa(tonos.base.color, 0.5f));
      a.texto = con_alfa(tonos.base.texto, 0.5f);
      break;
  }
  return a;
}

// The underscore in fondo_ matters: a parameter called fondo would hide the function used in the
// body. The text colour is left unset, so styles that need one assign it afterwards.
AspectoCaja caja(std::optional<Color> fondo_, d::Borde b = {}) {
  AspectoCaja a;
  if (fondo_) a.fondo = fondo(*fondo_);
  a.borde = b;
  return a;
}

}  // namespace

Elemento con_color(telar::Texto t, std::function<Color(const Tema&)> color) {
  // The width is read before t is moved and then given to the container. A text that fills its row
  // would otherwise end up inside a wrapper that does not.
  const Longitud ancho = t.ancho();
  return telar::contenedor(Elemento(std::move(t))).ancho(ancho).estilo([color = std::move(color)](const Tema& tema) {
    AspectoCaja a;
    a.texto = color(tema);
    return a;
  });
}

Elemento con_color_tenue(telar::Texto t) { return con_color(std::move(t), [](const Tema& tema) { return color_tenue(tema); }); }
Elemento con_color_error(telar::Texto t) {
  return con_color(std::move(t), [](const Tema& tema) { return tema.paleta.peligro; });
}

Color color_tarjeta(const Tema& t) { return telar::color_hex(t.extendida.oscuro ? 0x2C2C2E : 0xFFFFFF); }
Color color_tenue(const Tema& t) { return color_tenue(t.extendida.oscuro); }
Color color_tenue(bool oscuro) { return telar::color_hex(oscuro ? 0xA1A1A6 : 0x5F6368); }

// Multiplies the alpha already there instead of replacing it, so calls add up: 0.5 applied twice
// to an opaque colour leaves 0.25. The colour arrives by value and the theme is not touched.
Color con_alfa(Color c, float k) {
  c.a *= k;
  return c;
}

Color color_texto(const Tema& t) { return t.paleta.texto; }

Color color_de_tono(const Tema& t, Tono tono) {
  switch (tono) {
    case Tono::Bien: return t.paleta.exito;
    case Tono::Atencion: return t.paleta.aviso;
    case Tono::Mal: return t.paleta.peligro;
    // Leaves the switch on purpose, to share the dimmed colour below, which is also the answer for
    // a value outside the enumeration.
    case Tono::Apagado: break;
  }
  return con_alfa(color_tenue(t), 0.6f);
}

std::optional<Color> estilo_texto_tenue(const Tema& t) { return color_tenue(t); }
std::optional<Color> estilo_texto_error(const Tema& t) { return t.paleta.peligro; }

AspectoCaja estilo_boton_principal(const Tema& t, EstadoInteraccion e) { return boton_lleno(t.extendida.primario, e); }
// Filled like the principal button, but with the peligro tones.
AspectoCaja estilo_boton(const Tema& t, EstadoInteraccion e) { return boton_lleno(t.extendida.peligro, e); }

AspectoCaja estilo_boton_secundario(const Tema& t, EstadoInteraccion e) {
  // Desactivado conserva su superficie y su borde: solo se apaga el texto.
  AspectoCaja a;
  a.borde = borde(t.extendida.fondo.fuerte.color, 1, 6);
  const bool encima = e == EstadoInteraccion::Encima || e == EstadoInteraccion::Pulsado;
  // Hovered and pressed look alike here, unlike in the filled buttons, where pressing returns to
  // the base tone.
  a.fondo = fondo(encima ? t.extendida.fondo.mas_debil.color : color_tarjeta(t));
  a.texto = e == EstadoInteraccion::Desactivado ? con_alfa(color_tenue(t), 0.6f) : t.paleta.texto;
  return a;
}

AspectoCaja estilo_texto(const Tema& t, EstadoInteraccion e) {
  AspectoCaja a;
  a.texto = t.paleta.texto;
  // The resting colour is set first and then overridden for two states; pressed is not one of
  // them, so it looks like resting.
  if (e == EstadoInteraccion::Encima) a.texto = con_alfa(t.paleta.texto, 0.8f);
  if (e == EstadoInteraccion::Desactivado) a.texto = con_alfa(t.paleta.texto, 0.5f);
  return a;
}

AspectoCaja estilo_enlace(const Tema& t, EstadoInteraccion e) {
  AspectoCaja a;
  // No hover or pressed look: only the disabled state departs from the primary colour.
  a.texto = e == EstadoInteraccion::Desactivado ? con_alfa(color_tenue(t), 0.5f) : t.paleta.primario;
  return a;
}

AspectoCaja estilo_enlace_peligro(const Tema& t, EstadoInteraccion e) {
  AspectoCaja a;
  switch (e) {
    // Stays dim at rest and turns to the danger colour only under the pointer or when pressed.
    case EstadoInteraccion::Activo: a.texto = color_tenue(t); break;
    case EstadoInteraccion::Encima:
    case EstadoInteraccion::Pulsado: a.texto = t.paleta.peligro; break;
    case EstadoInteraccion::Desactivado: a.texto = con_alfa(color_tenue(t), 0.5f); break;
  }
  return a;
}

telar::EstiloBoton estilo_fila_seleccionable(bool elegida) {
  return [elegida](const Tema& t, EstadoInteraccion e) {
    AspectoCaja a;
    a.borde = sin_borde(6);
    a.texto = t.paleta.texto;
    // Being chosen wins over hovering, so the chosen row keeps its stronger background under the
    // pointer. A row at rest has none and lets what lies behind show through.
    if (elegida) a.fondo = fondo(t.extendida.fondo.debil.color);
    else if (e == EstadoInteraccion::Encima || e == EstadoInteraccion::Pulsado)
      a.fondo = fondo(t.extendida.fondo.mas_debil.color);
    return a;
  };
}

// Returns a function that holds its own copy of elegida, so the style must be requested again when
// the choice changes.
telar::EstiloBoton estilo_navegacion(bool elegida) {
  return [elegida](const Tema& t, EstadoInteraccion e) {
    // Sin elegir solo se oscurece al pasar por encima, no al pulsar.
    AspectoCaja a;
    a.borde = sin_borde(6);
    a.texto = elegida ? t.paleta.texto : color_tenue(t);
    if (elegida) a.fondo = fondo(t.extendida.fondo.debil.color);
    else if (e == EstadoInteraccion::Encima) a.fondo = fondo(t.extendida.fondo.mas_debil.color);
    return a;
  };
}

AspectoCaja estilo_tarjeta(const Tema& t) {
  AspectoCaja a = caja(color_tarjeta(t), sin_borde(12));
  a.texto = t.paleta.texto;
  a.sombra = {{0, 0, 0, 0.3f}, {0, 12}, 32};
  return a;
}

AspectoCaja estilo_burbuja(const Tema& t) {
  AspectoCaja a = caja(color_tarjeta(t), borde(t.extendida.fondo.fuerte.color, 1, 8));
  a.texto = t.paleta.texto;
  a.sombra = {{0, 0, 0, 0.18f}, {0, 4}, 12};
  return a;
}

// The radius of 9 is half of the 18 by 18 box that insignia_ayuda gives it, which makes the
// outline a circle. Changing one means changing the other.
AspectoCaja estilo_insignia(const Tema& t) { return caja(std::nullopt, borde(color_tenue(t), 1, 9)); }

telar::EstiloContenedor estilo_aviso(bool error) {
  return [error](const Tema& t) {
    const Color texto = error ? t.paleta.peligro : t.paleta.texto;
    // The border is the text colour at half opacity, so an error notice gets a danger-coloured
    // frame with no second colour to maintain.
    AspectoCaja a = caja(color_tarjeta(t), borde(con_alfa(texto, 0.5f), 1, 6));
    a.texto = texto;
    return a;
  };
}

// The error variant as a plain function of the theme, for places that take a style directly and
// not a call that returns one.
AspectoCaja estilo_aviso_error(const Tema& t) { return estilo_aviso(true)(t); }
AspectoCaja estilo_recuadro(const Tema& t) { return caja(color_tarjeta(t), borde(t.extendida.fondo.debil.color, 1, 10)); }
AspectoCaja estilo_marco(const Tema& t) { return caja(color_tarjeta(t), borde(t.extendida.fondo.fuerte.color, 1, 8)); }
AspectoCaja estilo_caja_suave(const Tema& t) { return caja(t.extendida.fondo.mas_debil.color, sin_borde(8)); }
AspectoCaja estilo_caja_debil(const Tema& t) { return caja(t.extendida.fondo.debil.color, sin_borde(8)); }
AspectoCaja estilo_lateral(const Tema& t) { return caja(t.extendida.fondo.mas_debil.color); }
AspectoCaja estilo_banda(const Tema& t) { return caja(t.extendida.fondo.debil.color); }
AspectoCaja estilo_fondo(const Tema& t) { return caja(t.extendida.fondo.base.color); }

AspectoCaja estilo_insignia_activa(const Tema& t) {
  AspectoCaja a = caja(con_alfa(t.paleta.exito, 0.14f), sin_borde(10));
  a.texto = t.paleta.exito;
  return a;
}

// The base of the other text builders. Line height is set only here, so a change reaches all of
// them.
telar::Texto texto_de(std::string s, float tamano) {
  return telar::texto(std::move(s)).tamano(tamano).alto_linea(kAltoLinea);
}

telar::Texto texto_seminegrita(std::string s, float tamano) { return texto_de(std::move(s), tamano).seminegrita(); }
telar::Texto texto_mono(std::string s, float tamano) { return texto_de(std::move(s), tamano).monoespaciada(); }

// Fills the available width, so a long text can wrap inside its parent. con_color_tenue gives the
// same colour but keeps whatever width the text has.
Elemento texto_tenue(std::string s, float tamano) {
  return con_color(texto_de(std::move(s), tamano).ancho(Longitud::llenar()), [](const Tema& t) { return color_tenue(t); });
}

Elemento texto_error(std::string s, float tamano) {
  return con_color(texto_de(std::move(s), tamano).ancho(Longitud::llenar()),
                        [](const Tema& t) { return t.paleta.peligro; });
}

Elemento titulo_de_pagina(std::string s) { return texto_seminegrita(std::move(s), kLetraPagina); }

Elemento insignia_ayuda(std::string explicacion) {
  Elemento signo = telar::contenedor(Elemento(con_color(texto_seminegrita("?", kLetraPequena), [](const Tema& t) { return color_tenue(t); })))
                       .ancho(Longitud::fija(18))
                       .alto(Longitud::fija(18))
                       .centrar()
                       .estilo(estilo_insignia);
  // La explicación a su ancho: una corta no estira la burbuja; una larga se
  // parte en líneas dentro de los 340 del consejo.
  Elemento burbuja = telar::contenedor(Elemento(texto_de(std::move(explicacion), kLetraPequena)))
                         .relleno(telar::Relleno(10, 12))
                         .estilo(estilo_burbuja);
  // El marco propio del consejo queda transparente: la burbuja es el aspecto.
  return telar::consejo(std::move(signo), std::move(burbuja), telar::Posicion::Abajo)
      .separacion(6)
      .relleno(telar::Relleno(5))
      .ancho_maximo(340)
      .estilo(telar::estilo::contenedor_transparente);
}

Elemento campo(std::string etiqueta, Elemento control) {
  // Taken before the control is moved away. The column adopts it, so a control fixed at 170, such
  // as the IPv4 entry in the device form, makes a field of 170.
  const Longitud ancho = control.widget().ancho();
  // La etiqueta a su ancho natural: una que llenara haría la columna tan
  // ancha como la fila y dejaría sin sitio a los campos de al lado.
  return telar::columna(con_color_tenue(texto_de(std::move(etiqueta), kLetraPequena)), std::move(control))
      .espacio(6)
      .ancho(ancho);
}

Elemento nota(std::string s) { return texto_tenue(std::move(s), kLetraCuerpo); }

Elemento bloque(Elemento columna) {
  const Longitud ancho = columna.widget().ancho();
  // A width that already fills is kept as it is; any other is replaced by a plain fill, so a block
  // always takes the width it is offered.
  return telar::contenedor(std::move(columna)).relleno(telar::Relleno(14, 0)).ancho(ancho.llena() ? ancho : Longitud::llenar());
}

// The dot is a text glyph, so it is coloured through con_color like any other text and follows
// theme changes.
Elemento punto(Tono tono) {
  return con_color(texto_de("●", kLetraPunto), [tono](const Tema& t) { return color_de_tono(t, tono); });
}

Elemento punto_con_texto(Tono tono, std::string s) {
  return telar::fila(punto(tono), texto_de(std::move(s), kLetraCuerpo)).espacio(8).alinear(telar::Alineacion::Centro);
}

// The fixed cell of 200 makes the values of consecutive rows start at the same place.
Elemento fila_direccion(std::string etiqueta, std::string valor) {
  Elemento celda = telar::contenedor(Elemento(texto_tenue(std::move(etiqueta), kLetraCuerpo))).ancho(Longitud::fija(200));
  return telar::fila(std::move(celda), texto_mono(std::move(valor), kLetraCuerpo));
}

// Only the body scrolls. Title and buttons stay outside the scrollable part, so they remain
// visible when a long form reaches the maximum height of 620; a short body shrinks and the card
// with it.
Elemento tarjeta_formulario(std::string titulo, Elemento cuerpo, Elemento acciones) {
  return telar::contenedor(Elemento(telar::columna(texto_seminegrita(std::move(titulo), kLetraTitulo),
                                                   telar::desplazable(std::move(cuerpo)).alto(Longitud::encoger()),
                                                   std::move(acciones))
                                        .espacio(20)
                                        .ancho(Longitud::llenar())))
      .ancho(Longitud::fija(560))
      .alto_maximo(620)
      .relleno(28)
      .estilo(estilo_tarjeta);
}

// Each code is an index into nombres, so the order of that array is fixed by the codes. The list
// {1, 3} gives «miembros, recursos», and an empty one gives an empty string.
std::string texto_de_acciones(const std::vector<std::int32_t>& acciones) {
  static const char* const nombres[] = {"ninguna", "miembros", "revocar", "recursos"};
  std::string r;
  for (std::int32_t a : acciones) {
    // Codes without a name are skipped, which also keeps the index inside the array.
    if (a < 0 || a > 3) continue;
    if (!r.empty()) r += ", ";
    r += nombres[a];
  }
  return r;
}

std::string texto_de_choques(const std::vector<proto::Choque>& choques) {
  std::string r;
  for (const auto& c : choques) {
    if (!r.empty()) r += ", ";
    r += c.interfaz + " (" + std::to_string(c.red >> 24) + "." + std::to_string((c.red >> 16) & 0xFF) + "." +
         std::to_string((c.red >> 8) & 0xFF) + "." + std::to_string(c.red & 0xFF) + "/" + std::to_string(c.prefijo) +
         ")";
  }
  return r;
}

}  // namespace panel
