#pragma once
// El contorno de cada cuadro, de su borde y de la máscara de su sombra, en
// unidades lógicas: un rectángulo, un círculo o un rectángulo de esquinas
// redondeadas con cada esquina en curvas cúbicas.

#include <array>

#include "telar/dibujo/ruta.hpp"

namespace pincel {

using telar::dibujo::ConstructorRuta;
using telar::dibujo::Punto;
using telar::dibujo::Rectangulo;
using telar::dibujo::Ruta;

// Radios: arriba izquierda, arriba derecha, abajo derecha, abajo izquierda,
// ya limitados a la mitad del ancho y del alto.
Ruta trazo_redondeado(const Rectangulo& r, const std::array<float, 4>& radios);

// Un arco de circunferencia de radio r de `desde` a `hasta`, girando en el
// sentido de los ángulos positivos (con y hacia abajo, el de las agujas del
// reloj), como cúbicas añadidas al constructor.
void arco_a_cubicas(ConstructorRuta& c, Punto desde, Punto hasta, float radio);

}  // namespace pincel
