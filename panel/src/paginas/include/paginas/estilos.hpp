#pragma once
// El aspecto del panel: los tamaños de letra, los dos colores fijos, las
// funciones de estilo que convierten el tema (y el estado de un control) en
// la apariencia de un texto, un botón o un contenedor, y las piezas pequeñas
// que varias páginas construyen igual. Las funciones de estilo leen el tema
// cada vez que se dibuja el control: cambiar de claro a oscuro cambia todo en
// el cuadro siguiente sin rehacer las páginas.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/api.hpp"
#include "telar/widgets.hpp"

namespace panel {

using telar::Color;
using telar::Elemento;
using telar::Tema;

// El tono del punto de estado que elige quien llama a `punto_con_texto`.
enum class Tono : std::uint8_t { Bien = 0, Atencion = 1, Mal = 2, Apagado = 3 };

// Tamaños de letra del panel; el alto de línea es siempre 1,3 veces el tamaño.
inline constexpr float kLetraPunto = 10;
inline constexpr float kLetraPequena = 12;
inline constexpr float kLetraCuerpo = 14;
inline constexpr float kLetraTitulo = 16;
inline constexpr float kLetraPagina = 22;
inline constexpr float kAltoLinea = 1.3f;

// Superficie de tarjetas, burbujas, avisos y botones con borde.
Color color_tarjeta(const Tema& t);
// Textos secundarios, etiquetas, pistas y navegación sin elegir.
Color color_tenue(const Tema& t);
// El mismo, elegido por la paleta oscura del panel: para las listas largas,
// que colorean sus textos al construirse (la vista se rehace al cambiar de
// paleta) y se ahorran así un contenedor por texto.
Color color_tenue(bool oscuro);
// El alfa multiplicado por k; los componentes de color no cambian.
Color con_alfa(Color c, float k);

// Estilos de texto: solo un color.
Color color_texto(const Tema& t);
Color color_de_tono(const Tema& t, Tono tono);
std::optional<Color> estilo_texto_tenue(const Tema& t);
std::optional<Color> estilo_texto_error(const Tema& t);

// Estilos de botón.
telar::AspectoCaja estilo_boton_principal(const Tema& t, telar::EstadoInteraccion e);
telar::AspectoCaja estilo_boton(const Tema& t, telar::EstadoInteraccion e);
telar::AspectoCaja estilo_boton_secundario(const Tema& t, telar::EstadoInteraccion e);
telar::AspectoCaja estilo_texto(const Tema& t, telar::EstadoInteraccion e);
telar::AspectoCaja estilo_enlace(const Tema& t, telar::EstadoInteraccion e);
telar::AspectoCaja estilo_enlace_peligro(const Tema& t, telar::EstadoInteraccion e);
telar::EstiloBoton estilo_fila_seleccionable(bool elegida);
telar::EstiloBoton estilo_navegacion(bool elegida);

// Estilos de contenedor.
telar::AspectoCaja estilo_tarjeta(const Tema& t);
telar::AspectoCaja estilo_burbuja(const Tema& t);
telar::AspectoCaja estilo_insignia(const Tema& t);
telar::EstiloContenedor estilo_aviso(bool error);
telar::AspectoCaja estilo_aviso_error(const Tema& t);
telar::AspectoCaja estilo_recuadro(const Tema& t);
telar::AspectoCaja estilo_marco(const Tema& t);
telar::AspectoCaja estilo_caja_suave(const Tema& t);
telar::AspectoCaja estilo_caja_debil(const Tema& t);
telar::AspectoCaja estilo_lateral(const Tema& t);
telar::AspectoCaja estilo_banda(const Tema& t);
telar::AspectoCaja estilo_fondo(const Tema& t);
telar::AspectoCaja estilo_insignia_activa(const Tema& t);

// Textos: a un tamaño, con su alto de línea; seminegrita en sans-serif;
// monoespaciada para identificadores, direcciones, códigos, palabras y
// órdenes. El color se da con `.color(...)`; sin él, el heredado.
telar::Texto texto_de(std::string s, float tamano);
telar::Texto texto_seminegrita(std::string s, float tamano);
telar::Texto texto_mono(std::string s, float tamano);
// Un texto cuyo color sale del tema al dibujarse (tenue, error, tono…): lo
// lleva un contenedor del mismo ancho que el texto, y el texto lo hereda.
Elemento con_color(telar::Texto t, std::function<Color(const Tema&)> color);
Elemento con_color_tenue(telar::Texto t);
Elemento con_color_error(telar::Texto t);
// Los de ancho entero, que se parten en líneas.
Elemento texto_tenue(std::string s, float tamano);
Elemento texto_error(std::string s, float tamano);
// El título de una página: a 22 en seminegrita.
Elemento titulo_de_pagina(std::string s);

// Piezas.
// La insignia "?" cuyo consejo lleva la explicación.
Elemento insignia_ayuda(std::string explicacion);
// Una etiqueta a 12 en el color tenue y debajo el control.
Elemento campo(std::string etiqueta, Elemento control);
// Un texto a 14 en el color tenue.
Elemento nota(std::string s);
// 14 arriba y 14 abajo de la columna.
Elemento bloque(Elemento columna);
// "●" en el color del tono y el texto a 14.
Elemento punto(Tono tono);
Elemento punto_con_texto(Tono tono, std::string s);
// Una fila de dirección: la etiqueta en una celda de 200 y el valor en
// monoespaciada.
Elemento fila_direccion(std::string etiqueta, std::string valor);
// La tarjeta de un formulario modal: título, cuerpo desplazable y acciones.
Elemento tarjeta_formulario(std::string titulo, Elemento cuerpo, Elemento acciones);

// "miembros, revocar…": las acciones conocidas de un administrador delegado.
std::string texto_de_acciones(const std::vector<std::int32_t>& acciones);
// "Ethernet (192.168.1.0/24), …".
std::string texto_de_choques(const std::vector<proto::Choque>& choques);

}  // namespace panel
