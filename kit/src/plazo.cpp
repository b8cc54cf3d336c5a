#include "kit/plazo.hpp"

#include "kit/espera.hpp"

namespace kit {

namespace detalle {
Tarea<void> dormir_hasta(Reloj::time_point fin) {
  asio::steady_timer reloj(co_await asio::this_coro::executor, fin);
  asio::error_code ec;
  co_await reloj.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  // Una rama cancelada no debe contar como plazo vencido.
  if (ec) lanzar_cancelada();
}
}  // namespace detalle

Tarea<void> dormir(Reloj::duration duracion) { return detalle::dormir_hasta(Reloj::now() + duracion); }

}  // namespace kit
