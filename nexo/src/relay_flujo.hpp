#pragma once
// Un flujo TCP de una sesión de relay, en claro (URL http) o con TLS (https),
// con la misma forma en el cliente y en el servidor. Los fallos son valores:
// ninguna operación de Asio lanza.

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/ssl.hpp>
#include <asio/write.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "kit/asio.hpp"
#include "tavro/resultado.hpp"

namespace nexo::relay {

class Flujo {
 public:
  virtual ~Flujo() = default;
  // Lo que haya llegado, al menos un byte; 0 al final del flujo.
  virtual kit::Tarea<tavro::Resultado<std::size_t>> leer(std::span<std::uint8_t> destino) = 0;
  virtual kit::Tarea<tavro::Hecho> escribir(std::span<const std::uint8_t> datos) = 0;
  virtual void cerrar() = 0;
  virtual asio::ip::tcp::socket& socket() = 0;
};

namespace detalle {
inline tavro::Error error_asio(const char* que, const asio::error_code& ec) {
  return tavro::Error::mensaje(std::string(que) + ": " + ec.message());
}
inline bool es_final(const asio::error_code& ec) {
  return ec == asio::error::eof || ec == asio::ssl::error::stream_truncated;
}
}  // namespace detalle

template <class S>
class FlujoDe : public Flujo {
 public:
  template <class... A>
  explicit FlujoDe(A&&... a) : s_(std::forward<A>(a)...) {}
  S& crudo() { return s_; }

  kit::Tarea<tavro::Resultado<std::size_t>> leer(std::span<std::uint8_t> destino) override {
    asio::error_code ec;
    const auto n = co_await s_.async_read_some(asio::buffer(destino.data(), destino.size()),
                                               asio::redirect_error(asio::use_awaitable, ec));
    if (ec && detalle::es_final(ec)) co_return std::size_t{0};
    if (ec) co_return detalle::error_asio("no se pudo leer del relay", ec);
    co_return n;
  }
  kit::Tarea<tavro::Hecho> escribir(std::span<const std::uint8_t> datos) override {
    asio::error_code ec;
    co_await asio::async_write(s_, asio::buffer(datos.data(), datos.size()),
                               asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return detalle::error_asio("no se pudo escribir al relay", ec);
    co_return tavro::Hecho{};
  }
  void cerrar() override {
    asio::error_code ec;
    socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket().close(ec);
  }
  asio::ip::tcp::socket& socket() override {
    if constexpr (std::is_same_v<S, asio::ip::tcp::socket>)
      return s_;
    else
      return s_.next_layer();
  }

 private:
  S s_;
};

using FlujoTcp = FlujoDe<asio::ip::tcp::socket>;
using FlujoTls = FlujoDe<asio::ssl::stream<asio::ip::tcp::socket>>;

// Lee la cabecera de una petición o respuesta HTTP hasta la línea en blanco;
// lo que venga detrás (las primeras tramas) queda en `sobrante`. Una cabecera
// de más de `maximo` bytes es un error.
kit::Tarea<tavro::Resultado<std::string>> leer_cabecera_http(Flujo& f, std::string& sobrante, std::size_t maximo);

}  // namespace nexo::relay
