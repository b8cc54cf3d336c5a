/*
 * Hands out periodic ticks: intentar takes one that is due, siguiente sleeps until there is one,
 * and apuntar has the timer notify an Espera instead.
 */
#include "kit/intervalo.hpp"

namespace kit {

Intervalo::Intervalo(const Ejecutor& ejecutor, Duracion periodo, bool inmediato)
    : temporizador_(ejecutor),
      periodo_(periodo),
      proximo_(temporizador_.reloj().ahora() + (inmediato ? Duracion::zero() : periodo)) {}

std::optional<Intervalo::Elemento> Intervalo::intentar() {
  if (temporizador_.reloj().ahora() < proximo_) return std::nullopt;
  const auto previsto = proximo_;
  // Steps from the planned instant, not from now, so late calls catch up: with period 10 and first
  // tick 10, calls at 35 give 10, 20, 30, then nullopt.
  proximo_ += periodo_;
  return previsto;
}

Tarea<Cancelable<Intervalo::Elemento>> Intervalo::siguiente() {
  for (;;) {
    if (auto t = intentar()) co_return *t;
    if (!co_await temporizador_.esperar_hasta(proximo_)) co_return cancelada;
  }
}

void Intervalo::apuntar(Espera* e) {
  apuntada_ = e;
  // El temporizador no avisa tras cancelarse ni tras destruirse con el intervalo.
  temporizador_.armar(proximo_, [this] {
    if (apuntada_) apuntada_->avisar();
  });
}

void Intervalo::quitar(Espera* e) {
  if (apuntada_ != e) return;
  apuntada_ = nullptr;
  temporizador_.cancelar();
}

}  // namespace kit
