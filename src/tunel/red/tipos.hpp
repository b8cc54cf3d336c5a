#pragma once
// Los ids de equipo del proceso de red: la llave pública de 32 bytes, que es
// a la vez el id de identidad y el del transporte.

#include <cstdint>

#include "identidad/bytes.hpp"
#include "identidad/estado.hpp"
#include "nexo/id.hpp"

namespace tavro::red {

using IdEquipo = nexo::IdEquipo;
static_assert(std::is_same_v<IdEquipo, identidad::Bytes32>);
using HashId = identidad::HashBytes32;

// Su forma corta (el campo `equipo` de los registros) es `tavro::id_corto`.

}  // namespace tavro::red
