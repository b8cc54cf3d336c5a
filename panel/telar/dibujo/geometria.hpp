#pragma once
// Tipos geométricos y de color que comparten el conjunto de herramientas y
// su renderizador: rectángulos en unidades lógicas, colores con alfa recto y
// la transformación 4 × 4 del árbol de elementos.

#include <array>
#include <cstdint>

namespace telar::dibujo {

// Componentes de 0 a 1, alfa recto (sin premultiplicar).
struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  bool operator==(const Color&) const = default;
};

struct Punto {
  float x = 0, y = 0;
  bool operator==(const Punto&) const = default;
};

struct Tamano {
  float ancho = 0, alto = 0;
  bool operator==(const Tamano&) const = default;
};

// (x, y, ancho, alto). La igualdad es exacta: un NaN no es igual a nada.
struct Rectangulo {
  float x = 0, y = 0, ancho = 0, alto = 0;
  bool operator==(const Rectangulo&) const = default;
};

// Matriz 4 × 4 de vectores columna, guardada por columnas: m[c * 4 + f].
struct Transformacion {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static Transformacion identidad() { return {}; }
  static Transformacion escala(float sx, float sy, float sz = 1) {
    Transformacion t;
    t.m[0] = sx;
    t.m[5] = sy;
    t.m[10] = sz;
    return t;
  }
  static Transformacion traslacion(float tx, float ty) {
    Transformacion t;
    t.m[12] = tx;
    t.m[13] = ty;
    return t;
  }

  // this × otra: `otra` se aplica primero.
  Transformacion operator*(const Transformacion& otra) const {
    Transformacion r;
    for (int c = 0; c < 4; ++c) {
      for (int f = 0; f < 4; ++f) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += m[k * 4 + f] * otra.m[c * 4 + k];
        r.m[c * 4 + f] = s;
      }
    }
    return r;
  }

  Punto punto(Punto p) const {
    return {m[0] * p.x + m[4] * p.y + m[12], m[1] * p.x + m[5] * p.y + m[13]};
  }
  float escala_x() const { return m[0]; }
  float escala_y() const { return m[5]; }

  bool operator==(const Transformacion&) const = default;
};

// Un rectángulo por una transformación: la posición como punto (con la
// traslación) y el tamaño como vector de escala, sin giro ni sesgo.
inline Rectangulo por(const Rectangulo& r, const Transformacion& t) {
  Punto p = t.punto({r.x, r.y});
  return {p.x, p.y, r.ancho * t.escala_x(), r.alto * t.escala_y()};
}

}  // namespace telar::dibujo
