#pragma once
// Borrar el perfil AppContainer del proceso de red (DeleteAppContainerProfile).
// En Linux el proceso de red no deja perfil: no hay nada que borrar.

#include <string>

#include "tavro/resultado.hpp"

namespace tavro::servicio {

Hecho borrar_perfil_del_contenedor(const std::string& nombre);

}  // namespace tavro::servicio
