/*
 * Drives one end of a Windows pipe through an Asio stream handle, so reads and writes are
 * coroutines. `registrar` takes over the handle, transfers then go to the helpers in `detalle`,
 * and `cerrar` ends whatever is pending. Win32 codes become the project's errors, with several
 * treated as an ordinary end of the pipe.
 */
#include <windows.h>

#include <asio/read.hpp>
#include <asio/windows/stream_handle.hpp>
#include <asio/write.hpp>

#include "canal/flujo_asio.hpp"
#include "canal/tuberia_asincrona.hpp"
#include "tavro_windows/errores.hpp"
#include "tavro_windows/textos.hpp"

namespace tavro::canal {

struct TuberiaAsincrona::Flujo {
  explicit Flujo(const kit::Ejecutor& e) : handle(e) {}
  asio::windows::stream_handle handle;
};

namespace detalle {

Error de_codigo(const std::error_code& ec) { return windows::error_win32(ec.value()); }

// ERROR_BROKEN_PIPE: el otro extremo se cerró o su proceso terminó.
bool es_final(const std::error_code& ec) {
  // `cerrar` makes a pending operation finish with operation_aborted and a later one with
  // bad_descriptor, so both count as the end.
  return ec == asio::error::eof || ec == asio::error::broken_pipe || ec == asio::error::operation_aborted ||
         ec.value() == ERROR_BROKEN_PIPE || ec.value() == ERROR_HANDLE_EOF || ec.value() == ERROR_PIPE_NOT_CONNECTED ||
         ec == asio::error::bad_descriptor;
}

}  // namespace detalle

TuberiaAsincrona::TuberiaAsincrona(std::unique_ptr<Flujo> flujo) : flujo_(std::move(flujo)) {}
TuberiaAsincrona::~TuberiaAsincrona() = default;

Resultado<std::shared_ptr<TuberiaAsincrona>> TuberiaAsincrona::registrar(const kit::Ejecutor& ejecutor,
                                                                        windows::Handle handle) {
  if (::GetFileType(static_cast<HANDLE>(handle.win())) != FILE_TYPE_PIPE)
    return Error::mensaje(std::string(windows::textos::NO_ES_TUBERIA), Categoria::entrada_invalida);
  auto flujo = std::make_unique<Flujo>(ejecutor);
  std::error_code ec;
  flujo->handle.assign(static_cast<HANDLE>(handle.win()), ec);
  if (ec) return detalle::de_codigo(ec);
  // Asio owns the handle only once `assign` succeeds: until then the parameter closes it on
  // return, and without this release it would be closed twice.
  handle.soltar();
  return std::shared_ptr<TuberiaAsincrona>(new TuberiaAsincrona(std::move(flujo)));
}

kit::Tarea<Resultado<std::size_t>> TuberiaAsincrona::leer(std::span<std::uint8_t> destino) {
  return detalle::leer_de(flujo_->handle, destino);
}

kit::Tarea<Hecho> TuberiaAsincrona::escribir_todo(std::span<const std::uint8_t> datos) {
  return detalle::escribir_en(flujo_->handle, datos);
}

void TuberiaAsincrona::cerrar() {
  std::error_code ec;
  flujo_->handle.close(ec);
}

Error error_de_tuberia_rota() { return windows::error_win32(ERROR_BROKEN_PIPE); }

bool es_final_de_tuberia(const Error& error) {
  const auto c = error.codigo_de_sistema();
  // Unlike in `es_final`, an aborted operation or a bad handle does not count here.
  return c == ERROR_BROKEN_PIPE || c == ERROR_HANDLE_EOF || c == ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace tavro::canal
