#pragma once
// `invitar` y `unirse`: cada una corre entera en un runtime propio de un solo
// hilo y habla con su proceso de red por el canal interno mientras dura.

#include "kit/asio.hpp"
#include "proto/argumentos.hpp"
#include "tavro/resultado.hpp"

namespace tavro::ordenes {

kit::Tarea<Hecho> orden_invitar(const proto::Argumentos& a);
kit::Tarea<Hecho> orden_unirse(const proto::Argumentos& a);

// Crea el runtime, corre la orden en él hasta el final y lo suelta.
Hecho correr_en_runtime(kit::Tarea<Hecho> orden);

}  // namespace tavro::ordenes
