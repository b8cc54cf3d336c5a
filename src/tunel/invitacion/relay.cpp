#include "tunel/invitacion/relay.hpp"

#include "kit/plazo.hpp"

namespace tavro::invitacion {

kit::Tarea<void> esperar_al_relay(const nexo::Endpoint& endpoint, std::chrono::seconds plazo) {
  // Sin relays (el modo sin relays, o los predeterminados, que son ninguno)
  // la espera vuelve enseguida; con ellos, al hacerse la primera sesión. Si
  // el plazo vence, se anuncia igual: el código vale por las pistas.
  (void)co_await kit::con_plazo(plazo, endpoint.esperar_relay());
}

}  // namespace tavro::invitacion
