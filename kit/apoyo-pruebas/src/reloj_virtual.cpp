/*
 * Keeps timers sorted by due time and moves a stored clock only on request, waking the timers it
 * reaches.
 */
#include "kit/reloj_virtual.hpp"

#include <algorithm>
#include <memory>

namespace kit {

void RelojVirtual::armar(Temporizador& t) {
  const auto vence = vencimiento(t);
  // With its expiry out of reach, Asio's real clock cannot fire the timer.
  espera_asio(t).expires_at(asio::steady_timer::time_point::max());
  // Ya vencido: despierta en la siguiente vuelta, entre lo demás que esté
  // listo y sin que el reloj salte.
  if (vence <= ahora_.load()) return vencer_luego(t);
  pendientes_.emplace(vence, &t);
}

void RelojVirtual::desarmar(Temporizador& t) {
  // Timers may share an instant, so the address decides; the due time must still be the one used
  // when arming.
  auto [desde, hasta] = pendientes_.equal_range(vencimiento(t));
  for (auto it = desde; it != hasta; ++it) {
    if (it->second == &t) {
      pendientes_.erase(it);
      return;
    }
  }
}

bool RelojVirtual::saltar_al_proximo() {
  if (pendientes_.empty()) return false;
  ahora_ = std::max(ahora_.load(), pendientes_.begin()->first);
  while (!pendientes_.empty() && pendientes_.begin()->first <= ahora_.load()) {
    Temporizador* t = pendientes_.begin()->second;
    pendientes_.erase(pendientes_.begin());
    vencer(*t);
  }
  return true;
}

void RelojVirtual::avanzar(Duracion d) {
  const Instante fin = ahora_.load() + d;
  while (!pendientes_.empty() && pendientes_.begin()->first <= fin) saltar_al_proximo();
  // From 0 with timers at 3 and 8, advancing 5 wakes the first at 3 and ends at 5.
  ahora_ = fin;
}

tavro::Resultado<Runtime> crear_runtime_virtual() { return crear_runtime(std::make_unique<RelojVirtual>()); }

}  // namespace kit
