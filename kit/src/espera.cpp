#include "kit/espera.hpp"

namespace kit {

Tarea<Cancelable<void>> Espera::esperar() {
  // Una cancelación que llegó sin espera en curso no despertaría a nadie.
  if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
    avisada_ = false;
    co_return cancelada;
  }
  if (!avisada_) co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(Dormir{this}, asio::use_awaitable);
  auto estado = co_await asio::this_coro::cancellation_state;
  const bool abandonada = estado.cancelled() != asio::cancellation_type::none;
  const bool valida = avisada_ && !abandonada;
  avisada_ = false;
  if (!valida) co_return cancelada;
  co_return Cancelable<void>{};
}

}  // namespace kit
