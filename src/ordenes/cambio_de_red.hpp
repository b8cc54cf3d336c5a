#pragma once
// El último tramo de toda orden que cambia la red activa: volver a leer su
// estado con el cerrojo de la red tomado, cambiarlo, guardarlo y, ya suelto
// el cerrojo, avisar al servicio. La orden comprueba antes lo que puede sobre
// el estado que leyó (sin el cerrojo: pedir la frase con él tomado tendría
// parado al servicio mientras alguien teclea), y el cambio se vuelve a hacer
// entero sobre el estado releído: lo que el servicio u otra orden guardaron
// entretanto no se pierde.
//
// Una red que cerró su rotación ya no toma ninguna declaración: el estado
// las da por aplicadas sin cambiar nada. Sin mirarlo aquí, una orden diría
// «hecho» sin haber guardado nada; se mira una vez, en este tramo común.

#include <functional>

#include "configuracion/configuracion.hpp"
#include "identidad/estado.hpp"
#include "tavro/resultado.hpp"

namespace tavro::ordenes {

using CambioDeEstado = std::function<Hecho(identidad::EstadoRed&)>;

// Qué hacer con una red cerrada por su rotación.
enum class SiEstaCerrada {
  fallar,  // una orden que firma una declaración: no la tomaría
  seguir,  // juntar un estado importado: no firma nada, y juntarlo no cambia nada
};

// "la red «{}» la reemplazó su rotación: ya no admite cambios (…)" si una
// rotación cerró `estado`.
Hecho admite_cambios(const identidad::EstadoRed& estado);

// El estado de la red activa para una orden que va a cambiarla, con
// `admite_cambios` ya mirado: la orden falla antes de pedir ninguna frase.
Resultado<identidad::EstadoRed> red_activa_para_cambiar(const Configuracion& c);

// Devuelve el estado guardado. Si `cambio` falla, o la red está cerrada y no
// se pidió `seguir`, no se guarda nada.
Resultado<identidad::EstadoRed> cambiar_red_activa(const Configuracion& c, const CambioDeEstado& cambio,
                                                   SiEstaCerrada si_cerrada = SiEstaCerrada::fallar);

}  // namespace tavro::ordenes
