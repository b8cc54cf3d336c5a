#pragma once
// Plazos y sueños sobre el reloj del runtime.
//
// `con_plazo` corre una tarea con un límite de tiempo. Si el plazo vence
// primero, la tarea se abandona y se espera a que lo note; las esperas del kit
// no consumen nada al cancelarse, así que ningún elemento se pierde. Si quien
// espera abandona a su vez el `con_plazo` (otro plazo que lo envuelve), se
// abandona también la tarea y sale lo que ella devuelva: de las esperas del
// kit, cancelada. Nada sale solo cuando el plazo venció de verdad.

#include <optional>
#include <utility>
#include <variant>

#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>

#include "kit/asio.hpp"
#include "kit/cancelable.hpp"
#include "kit/reloj.hpp"

namespace kit {

// Duerme hasta `fin`, o un rato. Cancelada si se abandona antes.
Tarea<Cancelable<void>> dormir_hasta(Instante fin);
Tarea<Cancelable<void>> dormir(Duracion duracion);

namespace detalle {
// Cada rama del plazo corre en un hilo de corrutinas propio. Asio, al
// cancelarlo, haría fallar con una excepción cada co_await siguiente; en el
// kit la cancelación es un valor, así que se apaga antes de nada.
template <class T>
Tarea<std::optional<T>> rama_de_plazo(Tarea<T> tarea) {
  co_await asio::this_coro::throw_if_cancelled(false);
  // En dos pasos: GCC 12 destruye mal un temporal de co_await dentro de un agregado.
  // (Y en un optional: los grupos de Asio piden valores que se construyan vacíos.)
  T valor = co_await std::move(tarea);
  co_return std::optional<T>(std::move(valor));
}
Tarea<Cancelable<void>> reloj_de_plazo(Instante fin);
}  // namespace detalle

// Nada si venció el plazo.
template <class T>
Tarea<std::optional<T>> con_plazo(Duracion plazo, Tarea<T> tarea) {
  // Ya abandonado quien llama: la tarea corre aquí mismo y sus esperas lo ven.
  const auto estado = co_await asio::this_coro::cancellation_state;
  if (estado.cancelled() != asio::cancellation_type::none) {
    T valor = co_await std::move(tarea);
    co_return std::optional<T>(std::move(valor));
  }
  const auto ejecutor = co_await asio::this_coro::executor;
  const auto fin = ahora(ejecutor) + plazo;
  // La primera que termina cancela a la otra, y el grupo espera a las dos.
  auto [orden, fallo, valor, fallo_reloj, vencido] =
      co_await asio::experimental::make_parallel_group(
          asio::co_spawn(ejecutor, detalle::rama_de_plazo(std::move(tarea)), asio::experimental::deferred),
          asio::co_spawn(ejecutor, detalle::reloj_de_plazo(fin), asio::experimental::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  (void)fallo_reloj;
  if (fallo) std::rethrow_exception(fallo);
  if (orden[0] == 1 && vencido) co_return std::nullopt;
  co_return std::move(valor);
}

// false si venció el plazo.
inline Tarea<bool> con_plazo(Duracion plazo, Tarea<void> tarea) {
  auto r = co_await con_plazo(plazo, [](Tarea<void> t) -> Tarea<std::monostate> {
    co_await std::move(t);
    co_return std::monostate{};
  }(std::move(tarea)));
  co_return r.has_value();
}

}  // namespace kit
