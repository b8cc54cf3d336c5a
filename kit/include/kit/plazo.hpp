#pragma once
// `con_plazo`: corre una tarea con un límite de tiempo. Si el plazo vence
// primero, la tarea se cancela y se espera a que lo note; las esperas del kit
// no consumen nada al cancelarse, así que ningún elemento se pierde.

#include <optional>
#include <utility>

#include <asio/experimental/awaitable_operators.hpp>

#include "kit/asio.hpp"

namespace kit {

namespace detalle {
Tarea<void> dormir_hasta(Reloj::time_point fin);
// Los operadores de Asio aplanan las variantes; la caja lo impide.
template <class T>
struct Caja { T valor; };
template <class T>
Tarea<Caja<T>> encajar(Tarea<T> tarea) {
  // En dos pasos: GCC 12 destruye mal un temporal de co_await dentro de un agregado.
  T valor = co_await std::move(tarea);
  co_return Caja<T>{std::move(valor)};
}
}  // namespace detalle

// Nada si venció el plazo.
template <class T>
Tarea<std::optional<T>> con_plazo(Reloj::duration plazo, Tarea<T> tarea) {
  using namespace asio::experimental::awaitable_operators;
  auto r = co_await (detalle::encajar(std::move(tarea)) || detalle::dormir_hasta(Reloj::now() + plazo));
  if (r.index() == 0) co_return std::optional<T>(std::move(std::get<0>(r).valor));
  co_return std::nullopt;
}

// false si venció el plazo.
inline Tarea<bool> con_plazo(Reloj::duration plazo, Tarea<void> tarea) {
  using namespace asio::experimental::awaitable_operators;
  auto r = co_await (std::move(tarea) || detalle::dormir_hasta(Reloj::now() + plazo));
  co_return r.index() == 0;
}

// Duerme un rato (cancelable).
Tarea<void> dormir(Reloj::duration duracion);

}  // namespace kit
