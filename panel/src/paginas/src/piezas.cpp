/*
 * Builds the small elements that the pages share: buttons, tab bars, setting rows, lines with a
 * copy button, notices and form footers, plus a few text helpers. The element builders take their
 * texts by value and return a finished element; clicks are expressed as MensajePanel values
 * attached to buttons, so nothing here changes the panel itself. A button without a message is how
 * these pieces show that an action is not available. The text helpers return new strings and keep
 * no state between calls.
 */
#include "paginas/piezas.hpp"

namespace panel {

namespace {

using telar::Alineacion;
using telar::AspectoCaja;
using telar::EstadoInteraccion;
using telar::Longitud;
using telar::Relleno;

// Tells whether a cut at i would leave UTF-8 characters whole. Continuation bytes have the form
// 10xxxxxx: in "ñ", bytes C3 B1, C3 gives C0 under the mask and is a start, while B1 gives 80 and
// is not. The end of the text counts as a valid cut.
bool inicio_de_caracter(std::string_view s, std::size_t i) {
  return i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

Elemento boton_copiar(std::string texto) {
  return boton_de("Copiar", kLetraPequena, estilo_boton_secundario)
      .al_pulsar(mensaje(MensajePanel::Copiar{std::move(texto)}));
}

}  // namespace

telar::Boton boton_de(std::string etiqueta, float tamano, telar::EstiloBoton estilo) {
  return telar::boton(Elemento(texto_de(std::move(etiqueta), tamano))).relleno(Relleno(5, 10)).estilo(std::move(estilo));
}

// An action holds either a message or the reason why it is not possible. With a message the button
// works; otherwise it goes dead and the reason is written beside it, unless it is empty. The
// reason is read only after the message is known to be absent, because that pointer is
// dereferenced without a check.
Elemento boton_con_motivo(telar::Boton boton, AccionBoton accion) {
  if (const MensajePanel* m = accion.mensaje()) return std::move(boton).al_pulsar(telar::Mensaje(*m));
  const std::string motivo = *accion.motivo();
  // Drops any message the caller had already set, so a button with a reason can never fire.
  boton.al_pulsar(std::nullopt);
  if (motivo.empty()) return boton;
  return telar::fila(std::move(boton), con_color_tenue(texto_de(motivo, kLetraPequena)))
      .espacio(12)
      .alinear(Alineacion::Centro);
}

Elemento boton_simple(std::string etiqueta, telar::EstiloBoton estilo, std::optional<MensajePanel> m) {
  auto b = boton_de(std::move(etiqueta), kLetraCuerpo, std::move(estilo));
  if (m) b.al_pulsar(telar::Mensaje(std::move(*m)));
  return b;
}

// The chosen state is tested before the interaction state, so the open tab looks the same under
// the pointer or disabled. The result captures only a bool and reads the colours from the theme it
// is called with, so it follows a change of theme.
telar::EstiloBoton estilo_pestana(bool elegida) {
  return [elegida](const Tema& t, EstadoInteraccion e) {
    AspectoCaja a;
    a.borde.radios = {6, 6, 6, 6};
    a.texto = t.paleta.texto;
    if (elegida) {
      a.fondo = telar::dibujo::Fondo::de_color(t.extendida.oscuro ? t.extendida.fondo.fuerte.color : color_tarjeta(t));
      a.sombra = {{0, 0, 0, 0.12f}, {0, 1}, 2};
    } else if (e == EstadoInteraccion::Encima) {
      a.fondo = telar::dibujo::Fondo::de_color(t.extendida.fondo.neutro.color);
    } else if (e == EstadoInteraccion::Desactivado) {
      a.texto = color_tenue(t);
    }
    return a;
  };
}

Elemento barra_de_opciones(std::vector<OpcionBarra> opciones) {
  telar::Fila fila;
  fila.espacio(2);
  for (auto& o : opciones) {
    // La elegida no se puede pulsar: no lleva mensaje aunque lo tenga.
    auto b = telar::boton(Elemento(texto_de(o.etiqueta, kLetraPequena))).relleno(Relleno(4, 12)).estilo(estilo_pestana(o.elegida));
    if (!o.elegida && o.mensaje) b.al_pulsar(telar::Mensaje(std::move(*o.mensaje)));
    fila.con(Elemento(std::move(b)));
  }
  return telar::contenedor(Elemento(std::move(fila))).relleno(2).estilo(estilo_caja_debil);
}

Elemento encabezado_de_seccion(std::string titulo, std::string descripcion) {
  return telar::fila(texto_seminegrita(std::move(titulo), kLetraTitulo), insignia_ayuda(std::move(descripcion)))
      .espacio(8)
      .alinear(Alineacion::Centro);
}

// The fixed width of 250 for title and help makes the controls of consecutive rows start at the
// same place.
Elemento fila_de_ajuste(std::string titulo, std::string descripcion, Elemento control) {
  Elemento izquierda = telar::contenedor(Elemento(telar::fila(texto_de(std::move(titulo), kLetraCuerpo),
                                                              insignia_ayuda(std::move(descripcion)))
                                                      .espacio(8)
                                                      .alinear(Alineacion::Centro)))
                           .ancho(Longitud::fija(250));
  return telar::fila(std::move(izquierda), std::move(control)).espacio(12).alinear(Alineacion::Centro);
}

// The text is copied into both the label and the button. Moving it into either would be wrong,
// since the order in which the arguments are evaluated is not fixed.
Elemento linea_copiable(std::string texto) {
  return telar::fila(texto_mono(texto, kLetraPequena).ancho(Longitud::llenar()), boton_copiar(texto))
      .espacio(10)
      .alinear(Alineacion::Centro)
      .ancho(Longitud::llenar());
}

// Only the visible text is shortened; the button gets the full value, so what is copied is never
// the version with the ellipsis.
Elemento fila_valor_copiable(std::string etiqueta, std::string valor, float ancho_etiqueta) {
  Elemento celda =
      telar::contenedor(Elemento(texto_tenue(std::move(etiqueta), kLetraCuerpo))).ancho(Longitud::fija(ancho_etiqueta));
  // El espacio de 10 va solo entre el valor y "Copiar": entre la celda y el
  // valor correría el valor a la derecha de los de `fila_direccion`.
  Elemento valor_y_boton =
      telar::fila(texto_mono(acortar_medio(valor), kLetraPequena).ancho(Longitud::llenar()), boton_copiar(valor))
          .espacio(10)
          .alinear(Alineacion::Centro)
          .ancho(Longitud::llenar());
  return telar::fila(std::move(celda), std::move(valor_y_boton)).alinear(Alineacion::Centro).ancho(Longitud::llenar());
}

// Works in bytes: up to 28 come back unchanged, longer texts keep the first 12 and the last 12.
// With 40 bytes fin is 28, so bytes 12 to 27 give way to the ellipsis. If either cut would split a
// character, the whole text is returned instead.
std::string acortar_medio(std::string_view texto) {
  if (texto.size() <= 28) return std::string(texto);
  const std::size_t fin = texto.size() - 12;
  if (!inicio_de_caracter(texto, 12) || !inicio_de_caracter(texto, fin)) return std::string(texto);
  return std::string(texto.substr(0, 12)) + "…" + std::string(texto.substr(fin));
}

// This device is settled first, as it has no link to itself. Only a connected view gives a figure;
// a missing view and a disconnected one read the same.
Enlace texto_de_enlace(const proto::EquipoApi& equipo, bool largo) {
  if (equipo.yo) return {Tono::Bien, "este equipo"};
  if (equipo.vista && equipo.vista->conectado) {
    // Rounds microseconds up to whole milliseconds, so a short but measured time does not read as
    // 0: 300 gives 1, 12000 gives 12 and 12001 gives 13.
    const std::uint64_t ms = equipo.vista->rtt_us / 1000 + (equipo.vista->rtt_us % 1000 != 0 ? 1 : 0);
    const std::string cifra = std::to_string(ms);
    if (!equipo.vista->relay) return {Tono::Bien, "directa · " + cifra + " ms"};
    return {Tono::Atencion, (largo ? "por un servidor intermedio (relay) · " : "por intermediario · ") + cifra + " ms"};
  }
  return {Tono::Apagado, "sin conexión"};
}

Elemento aviso_cerrable(bool error, std::string texto) {
  auto cerrar = telar::boton(Elemento(texto_de("✕", kLetraPequena)))
                    .relleno(Relleno(5, 10))
                    .estilo(estilo_texto)
                    .al_pulsar(mensaje(MensajePanel::CerrarAviso{}));
  return telar::contenedor(Elemento(telar::fila(texto_de(std::move(texto), kLetraCuerpo).ancho(Longitud::llenar()),
                                                std::move(cerrar))
                                        .alinear(Alineacion::Centro)
                                        .ancho(Longitud::llenar())))
      .ancho(Longitud::llenar())
      .relleno(Relleno(8, 14))
      .estilo(estilo_aviso(error));
}

// The leading spacer pushes both buttons to the right, with the action of the form last. Cancelar
// keeps its message whatever state that action is in.
Elemento botones_de_formulario(Elemento accion) {
  auto cancelar = telar::boton(Elemento(texto_de("Cancelar", kLetraTitulo)))
                      .relleno(Relleno(5, 10))
                      .estilo(estilo_boton_secundario)
                      .al_pulsar(mensaje(MensajePanel::CerrarFormulario{}));
  return telar::fila(telar::espacio_horizontal(), std::move(cancelar), std::move(accion))
      .espacio(10)
      .alinear(Alineacion::Centro)
      .ancho(Longitud::llenar());
}

Elemento separador() {
  return telar::regla_horizontal(1).estilo([](const Tema& t) { return t.extendida.fondo.debil.color; });
}

Elemento bloque_titulado(std::string titulo, Elemento cuerpo, Elemento accion) {
  return bloque(telar::columna(texto_seminegrita(std::move(titulo), kLetraTitulo), std::move(cuerpo),
                               telar::fila(telar::espacio_horizontal(), std::move(accion)).ancho(Longitud::llenar()))
                    .espacio(12)
                    .ancho(Longitud::llenar()));
}

// Two lowercase digits per byte, high half first and without separators: the bytes 10 and 255 give
// "0aff". No bytes give an empty string.
std::string hexadecimal(const std::vector<std::uint8_t>& bytes) {
  static const char* const cifras = "0123456789abcdef";
  std::string r;
  r.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    r += cifras[b >> 4];
    r += cifras[b & 0xF];
  }
  return r;
}

// Fills each "{}" from left to right: "{} (regla {})" with "SSH" and "2" gives "SSH (regla 2)".
// Once the arguments run out, further marks stay as written, and spare arguments are ignored.
// Inserted text is not scanned again, so a device name containing "{}" does not consume an
// argument.
std::string formato(std::string_view plantilla, std::initializer_list<std::string_view> args) {
  std::string r;
  auto it = args.begin();
  for (std::size_t i = 0; i < plantilla.size(); ++i) {
    if (plantilla[i] == '{' && i + 1 < plantilla.size() && plantilla[i + 1] == '}' && it != args.end()) {
      r += *it++;
      ++i;
    } else {
      r += plantilla[i];
    }
  }
  return r;
}

}  // namespace panel
