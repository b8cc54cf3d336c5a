#pragma once
// Un lado de una regla como lo lee una persona: la línea de órdenes arma con
// él el texto de cada regla.

#include <cstdint>
#include <span>
#include <string>

#include "identidad/estado.hpp"
#include "proto/extremo.hpp"

namespace tavro::politica {

// «*»; el nombre de la etiqueta en el catálogo, o «#» y su id; o «@» y el
// nombre del miembro vigente en t, el del recurso no quitado con ese id, o los
// 12 primeros dígitos hexadecimales de la llave. Nunca falla.
std::string texto_de_extremo(std::span<const proto::EtiquetaRed> catalogo, const identidad::EstadoRed& estado,
                             std::uint64_t t, const proto::Extremo& lado);

}  // namespace tavro::politica
