#pragma once
// El estado de prueba de un saludo: una copia mínima del estado real (el
// documento, los administradores, las revocaciones que importan, la entrada
// del par y su marca) sobre la que se aplican las declaraciones que trae el
// par. Así se juzga al par sin que lo que trae toque el estado real.

#include "identidad/estado.hpp"

namespace tavro::identidad {

EstadoRed estado_de_prueba(const EstadoRed& real, const Bytes32& par);

}  // namespace tavro::identidad
