#include "api/flujo.hpp"

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "api/limites.hpp"
#include "proto/trama_asincrona.hpp"

namespace tavro::api {

namespace {

// Un lector de corrutinas para `leer_trama_asincrona`: lo que haya, y 0 al
// final del otro lado.
struct LectorDeFlujo {
  windows::FlujoTuberia& flujo;

  kit::Tarea<Resultado<std::size_t>> leer(std::span<std::uint8_t> destino) {
    if (destino.empty()) co_return std::size_t{0};
    std::error_code ec;
    const std::size_t n = co_await flujo.async_read_some(asio::buffer(destino.data(), destino.size()),
                                                         asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::eof) co_return std::size_t{0};
    if (ec) co_return error_de_asio(ec);
    co_return n;
  }
};

}  // namespace

kit::Tarea<Resultado<proto::PeticionApi>> leer_peticion(windows::FlujoTuberia& flujo) {
  LectorDeFlujo lector{flujo};
  proto::LeidoTrama trama =
      co_await proto::leer_trama_asincrona<kit::Tarea<proto::LeidoTrama>>(lector, TOPE_DE_LA_PETICION);
  if (!trama.ok()) co_return trama.error().a_error();
  // El cuerpo vacío es una petición sin variante: la contesta quien llama.
  co_return proto::PeticionApi::decodificar(*trama).a_resultado();
}

kit::Tarea<Hecho> escribir_todo(windows::FlujoTuberia& flujo, std::span<const std::uint8_t> datos) {
  std::error_code ec;
  // async_write repite las escrituras parciales (y las interrumpidas); se
  // para antes de tiempo solo si una escritura no toma nada.
  const std::size_t hechos = co_await asio::async_write(flujo, asio::buffer(datos.data(), datos.size()),
                                                        asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return error_de_asio(ec);
  if (hechos != datos.size()) co_return Error::mensaje("failed to write whole buffer", Categoria::otra);
  co_return Hecho{};
}

}  // namespace tavro::api
