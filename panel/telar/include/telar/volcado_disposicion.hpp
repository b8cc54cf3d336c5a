#pragma once
// El volcado de la disposición: lo que se ve y se toca en la ventana, en un
// fichero de texto que otro programa puede leer para encontrar dónde pulsar
// (las pruebas que manejan la ventana de verdad con el ratón y el teclado
// del sistema de ventanas). Se enciende con la variable de entorno
// TELAR_DISPOSICION=RUTA; sin ella no cuesta nada.
//
// Una línea por elemento, en el orden del árbol (las superposiciones al
// final), campos separados por tabuladores:
//
//   tipo  id  texto  x  y  ancho  alto  marcas
//
// - tipo: texto, boton, entrada, casilla, interruptor, desplegable, opcion,
//   imagen o area.
// - id: el del control, o "-".
// - texto: lo que muestra (un botón, el primer texto de dentro; una entrada,
//   su valor o, vacía o secreta, su texto de ayuda; una casilla o un
//   interruptor, su etiqueta), o "-". Tabuladores, saltos de línea y barras
//   inversas van como \t, \n y \\.
// - x, y, ancho, alto: la parte que se ve (recortada por la ventana y por la
//   vista de las áreas de desplazamiento), en píxeles físicos de la ventana,
//   enteros; así vale igual a escala 1 que a 2.
// - marcas: separadas por comas, o "-": desactivado, enfocado, secreta,
//   marcada (casilla), activo (interruptor) y tapado (debajo de una capa
//   modal, que se queda con el ratón).
//
// Lo que no se ve (fuera de la ventana o de su vista) no sale.

#include <filesystem>
#include <optional>
#include <string>

#include "telar/aplicacion.hpp"

namespace telar {

// Las líneas de la disposición actual de la interfaz.
std::string disposicion_en_texto(Interfaz& ui);

class VolcadoDisposicion {
 public:
  explicit VolcadoDisposicion(std::filesystem::path ruta) : ruta_(std::move(ruta)) {}
  // El de TELAR_DISPOSICION, si está puesta y no vacía.
  static std::optional<VolcadoDisposicion> del_entorno();

  // Tras presentar un cuadro: si la disposición cambió desde la última
  // escrita, escribe el fichero entero de una vez (uno temporal al lado y
  // renombrado encima), así quien lo lee nunca ve uno a medias. Un fallo de
  // escritura deja una línea de registro y se reintenta en el cuadro
  // siguiente.
  void tras_presentar(Interfaz& ui);

  const std::filesystem::path& ruta() const { return ruta_; }

 private:
  std::filesystem::path ruta_;
  std::optional<std::string> escrito_;
};

}  // namespace telar
