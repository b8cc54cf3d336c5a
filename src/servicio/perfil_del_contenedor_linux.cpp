/*
 * Succeeds without doing anything, so olvidar's callers need no special case.
 */
#include "servicio/perfil_del_contenedor.hpp"

namespace tavro::servicio {

Hecho borrar_perfil_del_contenedor(const std::string&) { return {}; }

}  // namespace tavro::servicio
