#pragma once
// El tema: una paleta de seis colores y la paleta extendida que se deriva de
// ella (un fondo base con siete tonos y base, débil y fuerte de primario,
// secundario, éxito, aviso y peligro), cada tono con el color de texto que
// se lee sobre él. Quien quiera otros tonos los sustituye en la extendida;
// los controles solo leen la extendida por sus funciones de estilo.

#include <functional>
#include <string>

#include "telar/dibujo/geometria.hpp"

namespace telar {

using dibujo::Color;

Color color_hex(std::uint32_t rrggbb);

struct Paleta {
  Color fondo, texto, primario, exito, aviso, peligro;
};

// Un tono y el color del texto legible sobre él.
struct Tono {
  Color color, texto;
};

struct TonosFondo {
  Tono base, mas_debil_aun, mas_debil, debil, neutro, fuerte, mas_fuerte, mas_fuerte_aun;
};
struct TonosColor {
  Tono base, debil, fuerte;
};

struct PaletaExtendida {
  TonosFondo fondo;
  TonosColor primario, secundario, exito, aviso, peligro;
  bool oscuro = false;
  static PaletaExtendida generar(const Paleta& p);
};

// Luminancia relativa y contraste (de 1 a 21) entre dos colores opacos.
float luminancia(Color c);
float contraste(Color a, Color b);
// `preferido` si se lee sobre `fondo` (contraste de 4,5 o más); si no, el
// blanco o el negro, el que más contraste.
Color legible(Color fondo, Color preferido);
Tono tono_legible(Color fondo, Color texto_preferido);
Color mezclar(Color a, Color b, float t);

struct Tema {
  std::string nombre;
  Paleta paleta;
  PaletaExtendida extendida;

  static Tema claro();
  static Tema oscuro();
  // Un tema con su nombre y su paleta; `ajustar` cambia los tonos derivados
  // que hagan falta.
  static Tema personalizado(std::string nombre, Paleta paleta,
                            const std::function<void(PaletaExtendida&)>& ajustar = {});
};

// El esquema de color del sistema. Los valores son el byte con que se
// informa de él: el 2, y solo el 2, es oscuro.
enum class EsquemaColor : std::uint8_t { Claro = 1, Oscuro = 2 };

}  // namespace telar
