#pragma once
// El plano de control enganchado al proceso de red: su entorno sobre el
// contexto del proceso, las conexiones de control sobre las de los enlaces y
// los ganchos del camino de los datos, que llevan a los manejadores de aquí.

#include <memory>

#include "proceso_de_red/proceso_de_red.hpp"
#include "tavro/secreto.hpp"
#include "tunel/control/plano.hpp"
#include "tunel/red/proceso_de_red.hpp"

namespace tavro::control {

// Una conexión de control sobre la conexión adoptada de un enlace.
Conexion conexion_de_enlace(const red::Contexto& ctx, const red::ConexionEnlace& conexion);

// Pone en `opciones` los ganchos del plano de control. El plano se crea sobre
// el contexto del proceso la primera vez que se le necesita; al arrancar el
// proceso se lanza además la vigilancia del latido. `llave` es la semilla del
// equipo, con la que el nodo de control firma sus latidos.
void enganchar(red::OpcionesRed& opciones, const Secreto& llave, TiemposControl tiempos = {});

// El papel de red de `__red` con el plano de control enganchado.
kit::Tarea<Hecho> papel_de_red(proceso_de_red::Arranque arranque);

}  // namespace tavro::control
