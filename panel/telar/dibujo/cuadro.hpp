#pragma once
// Los cuadros: cada caja que dibujan los controles (fondos de contenedores,
// botones, campos de texto, barras de desplazamiento) con su fondo, su borde
// de cuatro radios y su sombra.

#include <array>
#include <optional>
#include <variant>

#include "telar/dibujo/geometria.hpp"
#include "telar/dibujo/ruta.hpp"

namespace telar::dibujo {

struct Borde {
  Color color{0, 0, 0, 0};
  float ancho = 0;
  // Arriba a la izquierda, arriba a la derecha, abajo a la derecha, abajo a
  // la izquierda.
  std::array<float, 4> radios{};
  bool operator==(const Borde&) const = default;
};

struct Sombra {
  Color color{0, 0, 0, 0};  // alfa 0: sin sombra
  Punto desplazamiento;
  float difuminado = 0;
  bool operator==(const Sombra&) const = default;
};

struct Cuadro {
  Rectangulo limites;
  Borde borde;
  Sombra sombra;
  bool ajustar_a_pixeles = false;
  bool operator==(const Cuadro&) const = default;
};

// Un ángulo en radianes (0 va de abajo arriba, π/2 de izquierda a derecha) y
// ocho huecos de parada, cada uno vacío o con su parada.
struct DegradadoLineal {
  float angulo = 0;
  std::array<std::optional<ParadaColor>, 8> paradas{};
  bool operator==(const DegradadoLineal&) const = default;
};

struct Fondo {
  struct Color {
    dibujo::Color color;
    bool operator==(const Color&) const = default;
  };
  struct Degradado {
    DegradadoLineal degradado;
    bool operator==(const Degradado&) const = default;
  };
  std::variant<Color, Degradado> forma;

  static Fondo de_color(dibujo::Color c) { return {Color{c}}; }
  bool operator==(const Fondo&) const = default;
};

}  // namespace telar::dibujo
