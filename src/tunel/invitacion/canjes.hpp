#pragma once
// El papel del proceso de red de una invitación: escucha en el ALPN de la
// unión, comprueba el secreto de cada petición, se la cuenta a `invitar` y
// lleva su respuesta al equipo que la pidió. Solo comprueba y reenvía: las
// decisiones (aprobar, nombres, certificados, usos, intentos) son de la orden.

#include "kit/asio.hpp"
#include "proceso_de_red/proceso_de_red.hpp"
#include "tavro/resultado.hpp"

namespace tavro::invitacion {

// Sirve los canjes, uno a uno, hasta que la orden cierra el canal.
kit::Tarea<Hecho> atender_canjes(proceso_de_red::Arranque arranque);

}  // namespace tavro::invitacion
