#pragma once
// El ping de un miembro que pide un usuario: llega por la tarea del enlace
// del miembro, que corre un eco con él, y vuelve al monitor como `Pong` con
// lo que tardó, si el camino pasa por un relay y la `Info` del miembro, o
// con el texto del error.

#include <chrono>
#include <cstdint>
#include <memory>

#include "kit/cola.hpp"
#include "proto/interno.hpp"
#include "tunel/control/pedir.hpp"

namespace tavro::control {

class PlanoControl;

// Los microsegundos enteros de una duración, sin pasar del mayor de 64 bits.
std::uint64_t microsegundos(std::chrono::nanoseconds d);

// El `Pong` de una orden de ping.
kit::Tarea<proto::Pong> hacer_ping(std::shared_ptr<PlanoControl> plano, proto::PingOrden orden);

// La tarea que lanza el bucle principal por cada orden: el `Pong` va a `avisos`.
kit::Tarea<void> tarea_ping(std::shared_ptr<PlanoControl> plano, proto::PingOrden orden,
                            kit::Emisor<proto::Aviso> avisos);

}  // namespace tavro::control
