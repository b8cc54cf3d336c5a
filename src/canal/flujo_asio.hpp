#pragma once
// Leer y escribir sobre el flujo de Asio de una tubería: lo mismo en los dos
// sistemas, sea un socket Unix (Linux) o un handle de tubería con nombre
// (Windows). Cada motor dice qué error es el final del otro lado y cómo se
// convierte un código de Asio en un error de Tavro.

#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

#include "canal/tuberia_asincrona.hpp"

namespace tavro::canal::detalle {

// De cada motor.
bool es_final(const std::error_code& ec);
Error de_codigo(const std::error_code& ec);

// Lo que haya, hasta `destino.size()`; 0 es el final del otro lado.
template <class Medio>
kit::Tarea<Resultado<std::size_t>> leer_de(Medio& medio, std::span<std::uint8_t> destino) {
  if (destino.empty()) co_return std::size_t{0};
  if (!medio.is_open()) co_return std::size_t{0};
  std::error_code ec;
  const std::size_t n = co_await medio.async_read_some(asio::buffer(destino.data(), destino.size()),
                                                       asio::redirect_error(asio::use_awaitable, ec));
  if (ec) {
    if (es_final(ec)) co_return std::size_t{0};
    co_return de_codigo(ec);
  }
  co_return n;
}

template <class Medio>
kit::Tarea<Hecho> escribir_en(Medio& medio, std::span<const std::uint8_t> datos) {
  if (!medio.is_open()) co_return error_de_tuberia_rota();
  std::error_code ec;
  co_await asio::async_write(medio, asio::buffer(datos.data(), datos.size()),
                             asio::redirect_error(asio::use_awaitable, ec));
  if (ec) {
    if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor) co_return error_de_tuberia_rota();
    co_return de_codigo(ec);
  }
  co_return Hecho{};
}

}  // namespace tavro::canal::detalle
