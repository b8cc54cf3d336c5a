#include "kit/espera.hpp"

#include <asio/error.hpp>
#include <system_error>

namespace kit {

Tarea<bool> Espera::esperar() {
  // Una cancelación que llegó sin espera en curso no despertaría a nadie.
  if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
    avisada_ = false;
    co_return false;
  }
  if (!avisada_) {
    reloj_.expires_at(Reloj::time_point::max());
    asio::error_code ec;
    co_await reloj_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  auto estado = co_await asio::this_coro::cancellation_state;
  const bool cancelada = estado.cancelled() != asio::cancellation_type::none;
  const bool valida = avisada_ && !cancelada;
  avisada_ = false;
  co_return valida;
}

void lanzar_cancelada() { throw std::system_error(asio::error::operation_aborted); }

}  // namespace kit
