#pragma once
// La espera al relay antes de anunciar una invitación: un código que se lee
// en voz alta tiene que poder canjearse en cuanto se ve, también desde fuera
// de la red local, y para eso el endpoint debe estar ya en su relay.

#include <chrono>

#include "kit/asio.hpp"
#include "nexo/endpoint.hpp"

namespace tavro::invitacion {

// Vuelve cuando el endpoint llegó a su relay o, como mucho, tras `plazo`; sin
// relays, enseguida.
kit::Tarea<void> esperar_al_relay(const nexo::Endpoint& endpoint, std::chrono::seconds plazo);

}  // namespace tavro::invitacion
