#pragma once
// El id de este proceso, para la línea de arranque del servicio.

#include <cstdint>

namespace tavro::servicio {

std::uint32_t id_del_proceso();

}  // namespace tavro::servicio
