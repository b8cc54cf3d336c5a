#include "tunel/invitacion/relay.hpp"

namespace tavro::invitacion {

kit::Tarea<void> esperar_al_relay(const nexo::Endpoint& endpoint, std::chrono::seconds plazo) {
  // Hoy nexo no tiene relays: `tiene_relay` es siempre falso y no hay aviso
  // de llegada que esperar, así que esperar el plazo solo retrasaría el
  // código. Cuando el transporte los tenga, aquí se espera ese aviso, como
  // mucho `plazo`, salvo con el modo sin relays.
  (void)endpoint;
  (void)plazo;
  co_return;
}

}  // namespace tavro::invitacion
