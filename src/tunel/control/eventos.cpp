/*
 * Does the numbering that lets events be resent without being counted twice. The sender keeps a
 * bounded queue whose front has a known number and copies it whole; the receiver places that copy
 * against its account of the peer and works out the next number it expects, which the sender then
 * uses to drop what was confirmed. Nothing here locks, so callers guard the queue and the
 * accounts.
 */
#include "tunel/control/eventos.hpp"

#include <algorithm>
#include <limits>

#include "tavro/unicode.hpp"

namespace tavro::control {

void ColaEventos::encolar(proto::Evento evento) {
  if (pendientes.size() >= MAX_EVENTOS_PENDIENTES) {
    pendientes.pop_front();
    // Moving the number along with the front keeps the others' numbers fixed: with 0 to 255
    // queued, the newcomer is 256 and the front becomes 1. The receiver sees the loss as a gap.
    ++primero;
  }
  pendientes.push_back(std::move(evento));
}

std::optional<proto::Eventos> ColaEventos::copiar(std::uint64_t epoca) const {
  if (pendientes.empty()) return std::nullopt;
  proto::Eventos e;
  e.epoca = epoca;
  e.primero = primero;
  e.eventos.assign(pendientes.begin(), pendientes.end());
  return e;
}

void ColaEventos::descartar_recibidos(std::uint64_t siguiente) {
  // With primero = 5 and three pending, siguiente = 7 drops 5 and 6; an older confirmation drops
  // nothing.
  while (primero < siguiente && !pendientes.empty()) {
    pendientes.pop_front();
    ++primero;
  }
}

std::optional<VentanaEventos> ventana_de_eventos(const CuentaEventos& cuenta, const proto::Eventos& mensaje,
                                                 std::uint64_t maximo) {
  const std::uint64_t n = mensaje.eventos.size();
  if (mensaje.primero > std::numeric_limits<std::uint64_t>::max() - n) return std::nullopt;
  // Un par nuevo o una ejecución nueva de él empieza donde dice su mensaje.
  const std::uint64_t esperado =
      cuenta.presente && cuenta.epoca == mensaje.epoca ? cuenta.siguiente : mensaje.primero;
  // If 10 is expected and 8 to 12 arrive with maximo = 2, inicio is 10, salto is 2, events 10 and
  // 11 are taken and siguiente becomes 12. If the message starts at 15 instead, perdidos is 5.
  const std::uint64_t inicio = std::max(mensaje.primero, esperado);
  VentanaEventos v;
  v.epoca = mensaje.epoca;
  v.perdidos = mensaje.primero > esperado ? mensaje.primero - esperado : 0;
  const std::uint64_t salto = inicio - mensaje.primero;  // los que ya tiene
  // A message wholly behind the account can give a salto above n, and n - salto would wrap.
  if (salto <= n) {
    const std::uint64_t tomados = std::min(n - salto, maximo);
    const auto desde = mensaje.eventos.begin() + static_cast<std::ptrdiff_t>(salto);
    v.eventos.assign(desde, desde + static_cast<std::ptrdiff_t>(tomados));
  }
  // Counts just the events taken, so those beyond maximo stay unconfirmed and come again.
  v.siguiente = inicio + v.eventos.size();
  return v;
}

std::string primeros_caracteres(const std::string& texto, std::size_t maximo) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < maximo && i < texto.size(); ++n) (void)unicode::siguiente(texto, i);
  return texto.substr(0, i);
}

}  // namespace tavro::control
