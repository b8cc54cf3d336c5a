#pragma once
// `__red`: el proceso de red que lanzan el monitor, `invitar` y `unirse`.

#include "tavro/resultado.hpp"

namespace tavro::ordenes {

Hecho orden_red_interna();

}  // namespace tavro::ordenes
