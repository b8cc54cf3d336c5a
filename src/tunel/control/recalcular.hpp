#pragma once
// El recálculo de los vecinos de control tras cada cambio de la tabla de
// equipos y cada vez que un miembro deja de alcanzarse o vuelve.

#include <vector>

#include "tunel/control/vecinos.hpp"

namespace tavro::control {

class PlanoControl;

// Con los miembros presentes en la tabla. No falla.
void recalcular_vecinos_control(PlanoControl& plano, const std::vector<Id>& presentes);

// Una llamada al miembro falló (`conectado` false) o se adoptó una conexión
// suya (true); si eso cambia a los inalcanzables, se recalcula.
void marcar_conectado(PlanoControl& plano, const Id& miembro, bool conectado, const std::vector<Id>& presentes);

// La clase de un miembro para la tarea de su enlace.
ClaseDeEquipo clase_de_equipo(PlanoControl& plano, const Id& miembro);

}  // namespace tavro::control
