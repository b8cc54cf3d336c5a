#pragma once
// Lo que el plano de control hace cuando un enlace adopta una conexión nueva
// con un miembro: ponerlo al día con la `Info` de este equipo, el último
// latido y, si es el nodo de control, los eventos pendientes; y reconciliar.

#include <memory>

#include "tunel/control/conexion.hpp"

namespace tavro::control {

class PlanoControl;

void al_adoptar(const std::shared_ptr<PlanoControl>& plano, const Id& par, Conexion conexion);

}  // namespace tavro::control
