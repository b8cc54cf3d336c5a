#pragma once
// El papel del proceso de red de `unirse`: llama al administrador por el id
// del código, le pide entrar y cuenta a la orden lo que contestó, en un solo
// `Aviso` `Respuesta`; luego termina.

#include "kit/asio.hpp"
#include "proceso_de_red/proceso_de_red.hpp"
#include "tavro/resultado.hpp"

namespace tavro::invitacion {

kit::Tarea<Hecho> unirse_desde_red(proceso_de_red::Arranque arranque);

}  // namespace tavro::invitacion
