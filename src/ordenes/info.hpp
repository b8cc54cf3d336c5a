#pragma once
// El resumen de `red info`, como texto: así se prueba sin la orden.

#include <cstdint>
#include <optional>
#include <string>

#include "identidad/estado.hpp"

namespace tavro::ordenes {

// `propia`: la llave de este equipo, si se pudo leer o crear.
std::string texto_de_info(const identidad::EstadoRed& estado, const std::optional<identidad::Bytes32>& propia,
                          std::uint64_t t);

}  // namespace tavro::ordenes
