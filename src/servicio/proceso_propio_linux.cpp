/*
 * Takes the id from getpid, whose positive value fits unsigned.
 */
#include <unistd.h>

#include "servicio/proceso_propio.hpp"

namespace tavro::servicio {

std::uint32_t id_del_proceso() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace tavro::servicio
