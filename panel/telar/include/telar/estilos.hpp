/*
 * Turns a theme plus a control's current state into a plain struct of colours, borders and
 * shadows. Each std::function alias fixes the signature for one kind of control, and the functions
 * in `estilo` match those signatures, so they can be stored in an alias directly or replaced by a
 * lambda. Looks are returned by value, so the caller owns the result.
 */
#pragma once
// El aspecto de cada control, que da una función de estilo a partir del tema
// y del estado del control. Las de aquí son las de por omisión; un programa
// puede dar las suyas.

#include <functional>
#include <optional>

#include "telar/dibujo/cuadro.hpp"
#include "telar/tema.hpp"

namespace telar {

// A single value, so states exclude each other: a button held down under the pointer has to be
// given as one of them. Checked or switched on is not a state here; it travels as a separate bool.
enum class EstadoInteraccion : std::uint8_t { Activo, Encima, Pulsado, Desactivado };

// Shared by buttons and containers. An empty `fondo` or `texto` means the style gives none, which
// is distinct from giving a transparent colour.
struct AspectoCaja {
  std::optional<dibujo::Fondo> fondo;
  std::optional<Color> texto;
  dibujo::Borde borde;
  dibujo::Sombra sombra;
};

using EstiloBoton = std::function<AspectoCaja(const Tema&, EstadoInteraccion)>;
using EstiloContenedor = std::function<AspectoCaja(const Tema&)>;

struct AspectoEntrada {
  dibujo::Fondo fondo;
  dibujo::Borde borde;
  Color texto, marcador, seleccion, cursor;
};
// Focus takes the place of `Pulsado`, and a field both focused and hovered must still be reduced
// to one value.
enum class EstadoEntrada : std::uint8_t { Activo, Encima, Enfocado, Desactivado };
using EstiloEntrada = std::function<AspectoEntrada(const Tema&, EstadoEntrada)>;

struct AspectoCasilla {
  dibujo::Fondo fondo;
  dibujo::Borde borde;
  Color marca, texto;
};
using EstiloCasilla = std::function<AspectoCasilla(const Tema&, EstadoInteraccion, bool marcada)>;

struct AspectoInterruptor {
  Color fondo, borde_fondo, palanca;
};
using EstiloInterruptor = std::function<AspectoInterruptor(const Tema&, EstadoInteraccion, bool activo)>;

struct AspectoDesplegable {
  dibujo::Fondo fondo;
  dibujo::Borde borde;
  Color texto, marcador, flecha;
};
using EstiloDesplegable = std::function<AspectoDesplegable(const Tema&, EstadoInteraccion)>;

struct AspectoMenu {
  dibujo::Fondo fondo;
  dibujo::Borde borde;
  dibujo::Sombra sombra;
  Color texto, texto_elegido, fondo_elegido;
};
using EstiloMenu = std::function<AspectoMenu(const Tema&)>;

struct AspectoBarra {
  Color carril, asa, asa_encima;
  // A style that fills in only the three colours keeps this width of 10.
  float ancho = 10;
};
using EstiloDesplazable = std::function<AspectoBarra(const Tema&, bool encima, bool arrastrando)>;

using EstiloRegla = std::function<Color(const Tema&)>;
using EstiloSvg = std::function<std::optional<Color>(const Tema&, bool encima)>;

namespace estilo {
AspectoCaja boton_primario(const Tema&, EstadoInteraccion);
AspectoCaja boton_secundario(const Tema&, EstadoInteraccion);
AspectoCaja boton_exito(const Tema&, EstadoInteraccion);
AspectoCaja boton_peligro(const Tema&, EstadoInteraccion);
AspectoCaja boton_texto(const Tema&, EstadoInteraccion);
AspectoCaja contenedor_transparente(const Tema&);
AspectoCaja contenedor_caja(const Tema&);
AspectoEntrada entrada(const Tema&, EstadoEntrada);
AspectoCasilla casilla(const Tema&, EstadoInteraccion, bool);
AspectoInterruptor interruptor(const Tema&, EstadoInteraccion, bool);
AspectoDesplegable desplegable(const Tema&, EstadoInteraccion);
AspectoMenu menu(const Tema&);
// Both flags are bool, so swapping them still compiles: hover goes first, dragging second.
AspectoBarra desplazable(const Tema&, bool encima, bool arrastrando);
Color regla(const Tema&);
}  // namespace estilo

}  // namespace telar
