#pragma once
// Las piezas que se repiten en las páginas y los formularios: el botón activo
// con su mensaje o desactivado con su motivo, la barra de opciones, el
// encabezado de una sección, la fila de un ajuste, las líneas con "Copiar",
// el texto del enlace de un equipo, el aviso que se cierra, las acciones de
// un formulario, la línea que separa y el bloque con título. Solo construyen
// elementos; no guardan nada.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "paginas/estilos.hpp"
#include "panel/mensajes.hpp"
#include "panel/panel.hpp"
#include "proto/cambio_politica.hpp"

namespace panel {

// El mensaje si el panel no está ocupado; ocupado, ninguno (el control sale
// desactivado).
inline std::optional<MensajePanel> si_libre(const Panel& p, MensajePanel m) {
  if (p.ocupado) return std::nullopt;
  return m;
}

// Pedir un cambio de la política, si el panel no está ocupado.
inline std::optional<MensajePanel> pedir_cambio_si_libre(const Panel& p, proto::CambioPolitica cambio) {
  return si_libre(p, MensajePanel::Pedir{Operacion::CambiarPolitica{std::move(cambio)}});
}

// Un mensaje del panel como mensaje del conjunto de herramientas.
template <class T>
telar::Mensaje mensaje(T&& t) {
  return telar::Mensaje(MensajePanel(std::forward<T>(t)));
}

// Un botón activo con su mensaje, o desactivado con un motivo (vacío: no se
// muestra nada a su lado).
struct AccionBoton {
  std::variant<MensajePanel, std::string> forma;

  static AccionBoton activa(MensajePanel m) { return {std::move(m)}; }
  static AccionBoton inactiva(std::string motivo = {}) { return {std::move(motivo)}; }
  const MensajePanel* mensaje() const { return std::get_if<MensajePanel>(&forma); }
  const std::string* motivo() const { return std::get_if<std::string>(&forma); }
};

// Un botón ya preparado (contenido, relleno, estilo) sin su mensaje: la
// acción se lo pone o lo deja desactivado.
telar::Boton boton_de(std::string etiqueta, float tamano, telar::EstiloBoton estilo);
// Con mensaje, el botón activo; con motivo, el botón desactivado y el motivo
// a 12 en el color tenue a su lado; con el motivo vacío, solo el botón.
Elemento boton_con_motivo(telar::Boton boton, AccionBoton accion);

struct OpcionBarra {
  std::string etiqueta;
  bool elegida = false;
  std::optional<MensajePanel> mensaje;  // ninguno con el panel ocupado o sin acción
};
telar::EstiloBoton estilo_pestana(bool elegida);
Elemento barra_de_opciones(std::vector<OpcionBarra> opciones);

Elemento encabezado_de_seccion(std::string titulo, std::string descripcion);
Elemento fila_de_ajuste(std::string titulo, std::string descripcion, Elemento control);
// El texto en monoespaciada y "Copiar", que copia el texto entero.
Elemento linea_copiable(std::string texto);
// La etiqueta en su celda, el valor acortado por el medio y "Copiar" del
// valor entero. El valor empieza donde acaba la celda, como en
// `fila_direccion`, para que las dos filas encolumnen una bajo otra.
constexpr float kAnchoEtiqueta = 200;
Elemento fila_valor_copiable(std::string etiqueta, std::string valor, float ancho_etiqueta = kAnchoEtiqueta);
// Hasta 28 bytes, entero; más, 12 bytes, "…" y los 12 últimos, si los dos
// cortes caen entre caracteres (si no, entero).
std::string acortar_medio(std::string_view texto);

// El tono y el texto del enlace con un equipo.
struct Enlace {
  Tono tono;
  std::string texto;
  bool operator==(const Enlace&) const = default;
};
Enlace texto_de_enlace(const proto::EquipoApi& equipo, bool largo);

// 0 normal, 1 error: la caja de ancho entero con el texto y "✕".
Elemento aviso_cerrable(bool error, std::string texto);
// Un espacio que llena, "Cancelar" y la acción principal.
Elemento botones_de_formulario(Elemento accion);
// Una línea de un píxel de alto y todo el ancho.
Elemento separador();
Elemento bloque_titulado(std::string titulo, Elemento cuerpo, Elemento accion);

// Los bytes en hexadecimal en minúsculas, dos cifras por byte, sin separar.
std::string hexadecimal(const std::vector<std::uint8_t>& bytes);
// Un botón de texto 14, relleno 5 y 10, con su estilo y su mensaje (o
// desactivado sin él): el de casi todas las páginas.
Elemento boton_simple(std::string etiqueta, telar::EstiloBoton estilo, std::optional<MensajePanel> m);
// Rellena {} en orden con los argumentos.
std::string formato(std::string_view plantilla, std::initializer_list<std::string_view> args);

}  // namespace panel
