#pragma once
// Lo que el kit usa de Asio, en un solo sitio: los demás archivos del kit y
// sus usuarios incluyen esto en lugar de las cabeceras sueltas.

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace kit {

template <class T = void>
using Tarea = asio::awaitable<T>;
using Ejecutor = asio::any_io_executor;

// Lanza una tarea suelta en el ejecutor; su final no se espera.
template <class E>
void lanzar(E&& ejecutor, Tarea<void> tarea) {
  asio::co_spawn(std::forward<E>(ejecutor), std::move(tarea), asio::detached);
}

}  // namespace kit
