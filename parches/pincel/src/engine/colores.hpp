#pragma once
// Del color del tema (alfa recto, componentes de 0 a 1) al del rasterizador,
// el degradado lineal de un cuadro y cada píxel de la sombra de un cuadro.
//
// El color del rasterizador lleva sus cuatro huecos en el orden en que los
// bytes quedan en memoria: azul, verde, rojo, alfa, que es el orden del
// búfer de la ventana (un píxel de 32 bits con el azul en el byte bajo).

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "telar/dibujo/cuadro.hpp"

namespace pincel {

using telar::dibujo::Color;
using telar::dibujo::DegradadoLineal;
using telar::dibujo::Punto;
using telar::dibujo::Rectangulo;

// Huecos en el orden de los bytes en memoria: b, g, r, a.
struct ColorRaster {
  std::array<float, 4> huecos{};
  bool operator==(const ColorRaster&) const = default;
};

struct ParadaRaster {
  ColorRaster color;
  float posicion = 0;
  bool operator==(const ParadaRaster&) const = default;
};

// Degradado lineal de `inicio` a `fin`; más allá de los extremos siguen sus
// colores.
struct DegradadoRaster {
  Punto inicio, fin;
  std::vector<ParadaRaster> paradas;
};

// Termina el programa si un componente no es un número de 0 a 1.
ColorRaster convertir_color(const Color& c);

DegradadoRaster crear_degradado(const DegradadoLineal& d, const Rectangulo& r);

struct Radios {
  std::array<float, 4> r{};  // arriba izq., arriba der., abajo der., abajo izq.
};

// Un píxel premultiplicado (bytes en memoria azul, verde, rojo, alfa) de la
// sombra de un cuadro físico en (px, py) de medio tamaño (hw, hh); nada
// cuando el medio tamaño no es un número positivo y finito.
std::optional<std::uint32_t> pixel_de_sombra(std::uint32_t x, std::uint32_t y, Punto posicion, Punto mitad,
                                             Punto desplazamiento, float difuminado, const Radios& radios,
                                             const Color& color);

}  // namespace pincel
