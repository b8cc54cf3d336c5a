/*
 * Reads the panel's pipes from coroutines and reports failures through return values, since each
 * read redirects its error code instead of throwing. Two loops run a pipe to its end, one keeping
 * the bytes and the other dropping them to keep the writer moving. Frames are taken one per call:
 * a 4-byte big-endian length, then the body, which goes to the decoder.
 */
#include "tavro/lectura.hpp"

#include <asio/read.hpp>

namespace panel::tavro {

namespace {
// El final de la tubería: EOF en un socket; en Windows, la tubería rota
// cuando el otro lado cierra.
bool es_final(const std::error_code& ec) { return ec == asio::error::eof || ec == asio::error::broken_pipe; }
}  // namespace

kit::Tarea<::tavro::Hecho> leer_hasta_el_final(sistema::TuberiaPanel& tuberia, std::vector<std::uint8_t>& bytes) {
  std::uint8_t trozo[65536];
  for (;;) {
    std::error_code ec;
    const std::size_t n =
        co_await tuberia.async_read_some(asio::buffer(trozo), asio::redirect_error(asio::use_awaitable, ec));
    // Appended before `ec` is examined, so bytes delivered along with an error are kept; at the
    // end `n` is 0 and nothing is added.
    bytes.insert(bytes.end(), trozo, trozo + n);
    if (!ec) continue;
    if (es_final(ec)) co_return ::tavro::Hecho{};
    co_return ::tavro::Error::sistema(ec.message(), ::tavro::Categoria::otra, ec.value());
  }
}

kit::Tarea<void> descartar_hasta_el_final(sistema::TuberiaPanel& tuberia) {
  std::uint8_t trozo[65536];
  for (;;) {
    std::error_code ec;
    co_await tuberia.async_read_some(asio::buffer(trozo), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
  }
}

std::optional<proto::SalidaPanel> decodificar_salida(std::span<const std::uint8_t> cuerpo) {
  auto salida = proto::SalidaPanel::decodificar(cuerpo);
  if (!salida.ok() || !salida->salida.puesto()) return std::nullopt;
  return std::move(salida).valor();
}

kit::Tarea<TramaLeida> leer_trama(sistema::TuberiaPanel& tuberia) {
  std::uint8_t cabecera[4];
  std::error_code ec;
  co_await asio::async_read(tuberia, asio::buffer(cabecera), asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return TramaLeida{std::nullopt, true};
  // The casts keep the top byte's shift out of a signed int. Bytes 00 40 00 00 give 4194304, which
  // is still accepted; 00 40 00 01 is not.
  const std::uint32_t largo = static_cast<std::uint32_t>(cabecera[0]) << 24 |
                              static_cast<std::uint32_t>(cabecera[1]) << 16 |
                              static_cast<std::uint32_t>(cabecera[2]) << 8 | cabecera[3];
  // Checked before reserving memory. The body stays unread and `acabada` stays false, so the pipe
  // can still be drained, but another `leer_trama` would take body bytes for a header.
  if (largo > TOPE_TRAMA_PANEL) co_return TramaLeida{};
  std::vector<std::uint8_t> cuerpo(largo, 0);
  if (largo > 0) {
    co_await asio::async_read(tuberia, asio::buffer(cuerpo), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return TramaLeida{std::nullopt, true};
  }
  co_return TramaLeida{decodificar_salida(cuerpo), false};
}

}  // namespace panel::tavro
