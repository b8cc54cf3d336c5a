#pragma once
// El último tramo de toda orden que cambia la red activa: volver a leer su
// estado con el cerrojo de la red tomado, cambiarlo, guardarlo y, ya suelto
// el cerrojo, avisar al servicio. La orden comprueba antes lo que puede sobre
// el estado que leyó (sin el cerrojo: pedir la frase con él tomado tendría
// parado al servicio mientras alguien teclea), y el cambio se vuelve a hacer
// entero sobre el estado releído: lo que el servicio u otra orden guardaron
// entretanto no se pierde.

#include <functional>

#include "configuracion/configuracion.hpp"
#include "identidad/estado.hpp"
#include "tavro/resultado.hpp"

namespace tavro::ordenes {

using CambioDeEstado = std::function<Hecho(identidad::EstadoRed&)>;

// Devuelve el estado guardado. Si `cambio` falla no se guarda nada.
Resultado<identidad::EstadoRed> cambiar_red_activa(const Configuracion& c, const CambioDeEstado& cambio);

}  // namespace tavro::ordenes
