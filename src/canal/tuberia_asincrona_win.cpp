#include <windows.h>

#include <asio/read.hpp>
#include <asio/windows/stream_handle.hpp>
#include <asio/write.hpp>

#include "canal/tuberia_asincrona.hpp"
#include "tavro_windows/errores.hpp"
#include "tavro_windows/textos.hpp"

namespace tavro::canal {

struct TuberiaAsincrona::Flujo {
  explicit Flujo(const kit::Ejecutor& e) : handle(e) {}
  asio::windows::stream_handle handle;
};

namespace {

Error de_codigo(const std::error_code& ec) { return windows::error_win32(ec.value()); }

// ERROR_BROKEN_PIPE: el otro extremo se cerró o su proceso terminó.
bool es_final(const std::error_code& ec) {
  return ec == asio::error::eof || ec == asio::error::broken_pipe || ec == asio::error::operation_aborted ||
         ec.value() == ERROR_BROKEN_PIPE || ec.value() == ERROR_HANDLE_EOF || ec.value() == ERROR_PIPE_NOT_CONNECTED ||
         ec == asio::error::bad_descriptor;
}

}  // namespace

TuberiaAsincrona::TuberiaAsincrona(std::unique_ptr<Flujo> flujo) : flujo_(std::move(flujo)) {}
TuberiaAsincrona::~TuberiaAsincrona() = default;

Resultado<std::shared_ptr<TuberiaAsincrona>> TuberiaAsincrona::registrar(const kit::Ejecutor& ejecutor,
                                                                        windows::Handle handle) {
  if (::GetFileType(static_cast<HANDLE>(handle.win())) != FILE_TYPE_PIPE)
    return Error::mensaje(std::string(windows::textos::NO_ES_TUBERIA), Categoria::entrada_invalida);
  auto flujo = std::make_unique<Flujo>(ejecutor);
  std::error_code ec;
  flujo->handle.assign(static_cast<HANDLE>(handle.win()), ec);
  if (ec) return de_codigo(ec);
  handle.soltar();
  return std::shared_ptr<TuberiaAsincrona>(new TuberiaAsincrona(std::move(flujo)));
}

kit::Tarea<Resultado<std::size_t>> TuberiaAsincrona::leer(std::span<std::uint8_t> destino) {
  if (destino.empty()) co_return std::size_t{0};
  if (!flujo_->handle.is_open()) co_return std::size_t{0};
  std::error_code ec;
  const std::size_t n = co_await flujo_->handle.async_read_some(asio::buffer(destino.data(), destino.size()),
                                                               asio::redirect_error(asio::use_awaitable, ec));
  if (ec) {
    if (es_final(ec)) co_return std::size_t{0};
    co_return de_codigo(ec);
  }
  co_return n;
}

kit::Tarea<Hecho> TuberiaAsincrona::escribir_todo(std::span<const std::uint8_t> datos) {
  if (!flujo_->handle.is_open()) co_return error_de_tuberia_rota();
  std::error_code ec;
  co_await asio::async_write(flujo_->handle, asio::buffer(datos.data(), datos.size()),
                             asio::redirect_error(asio::use_awaitable, ec));
  if (ec) {
    if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor) co_return error_de_tuberia_rota();
    co_return de_codigo(ec);
  }
  co_return Hecho{};
}

void TuberiaAsincrona::cerrar() {
  std::error_code ec;
  flujo_->handle.close(ec);
}

Error error_de_tuberia_rota() { return windows::error_win32(ERROR_BROKEN_PIPE); }

bool es_final_de_tuberia(const Error& error) {
  const auto c = error.codigo_de_sistema();
  return c == ERROR_BROKEN_PIPE || c == ERROR_HANDLE_EOF || c == ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace tavro::canal
