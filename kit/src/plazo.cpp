/*
 * Coroutine sleeps that end at an instant, each using a Temporizador in its own frame.
 */
#include "kit/plazo.hpp"

#include "kit/temporizador.hpp"

namespace kit {

Tarea<Cancelable<void>> dormir_hasta(Instante fin) {
  Temporizador temporizador(co_await asio::this_coro::executor);
  co_return co_await temporizador.esperar_hasta(fin);
}

namespace detalle {
Tarea<Cancelable<void>> reloj_de_plazo(Instante fin) {
  // With throwing off, a cancelled sleep comes back as cancelada instead of an exception at the
  // next co_await.
  co_await asio::this_coro::throw_if_cancelled(false);
  co_return co_await dormir_hasta(fin);
}
}  // namespace detalle

Tarea<Cancelable<void>> dormir(Duracion duracion) {
  const auto fin = ahora(co_await asio::this_coro::executor) + duracion;
  co_return co_await dormir_hasta(fin);
}

}  // namespace kit
