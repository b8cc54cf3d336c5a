#pragma once
// El papel de red de `__red`: une el canal interno, la tubería de paquetes,
// las señales del sistema y sus rutas con el proceso de red. Es lo que la
// entrada del programa pone en `proceso_de_red::Papeles::red`.

#include "kit/asio.hpp"
#include "proceso_de_red/proceso_de_red.hpp"
#include "tavro/resultado.hpp"
#include "tunel/red/proceso_de_red.hpp"

namespace tavro::red {

// Crea los oyentes de parada, el `Canal` del handle del canal y la tubería
// de paquetes del de la tubería ("la TUN recibida no sirve" delante de su
// fallo), y corre `proceso_de_red` hasta el final. Debe correr en el runtime.
kit::Tarea<Hecho> papel_de_red(proceso_de_red::Arranque arranque);

// Lo mismo con opciones (plazos y ganchos del plano de control).
kit::Tarea<Hecho> papel_de_red(proceso_de_red::Arranque arranque, OpcionesRed opciones);

}  // namespace tavro::red
