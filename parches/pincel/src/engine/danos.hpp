#pragma once
// Qué rectángulos de la ventana difieren entre dos cuadros de imagen, y su
// agrupación en pocos rectángulos mayores. La comparación es conservadora: lo
// que pudo cambiar se daña; lo que no cambió no cuesta nada.

#include <span>
#include <vector>

#include "telar/dibujo/capa.hpp"

namespace pincel {

using telar::dibujo::CapaDibujo;
using telar::dibujo::Rectangulo;

// Capa por capa; una capa de más o de menos aporta sus límites.
std::vector<Rectangulo> danos_entre_marcos(std::span<const CapaDibujo> previas,
                                           std::span<const CapaDibujo> actuales);

// Los daños de una capa: sus dos límites si cambiaron; si no, los de sus
// cuadros, textos, primitivas e imágenes, en ese orden.
std::vector<Rectangulo> danos_de_capa(const CapaDibujo& previa, const CapaDibujo& actual);

// Recorta los rectángulos a `limites` y une los vecinos mientras la unión no
// desperdicie más de 20000 unidades cuadradas.
std::vector<Rectangulo> agrupar_danos(std::vector<Rectangulo> rectangulos, const Rectangulo& limites);

}  // namespace pincel
