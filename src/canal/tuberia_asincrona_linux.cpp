#include <sys/socket.h>
#include <sys/stat.h>

#include <asio/local/stream_protocol.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <cerrno>

#include "canal/flujo_asio.hpp"
#include "canal/tuberia_asincrona.hpp"
#include "tavro_windows/textos.hpp"

namespace tavro::canal {

// Los pares privados de Linux son sockets Unix de flujo; uno de Asio envía con
// MSG_NOSIGNAL, así que un otro lado cerrado es un error y no SIGPIPE.
struct TuberiaAsincrona::Flujo {
  explicit Flujo(const kit::Ejecutor& e) : socket(e) {}
  asio::local::stream_protocol::socket socket;
};

namespace detalle {

Error de_codigo(const std::error_code& ec) { return Error::de_errno(ec.value()); }

// El final del otro lado: un cierre ordenado, o un cierre con datos sin leer
// (ECONNRESET en un socket Unix), que en Windows es el mismo ERROR_BROKEN_PIPE.
bool es_final(const std::error_code& ec) {
  return ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::error::broken_pipe ||
         ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor;
}

}  // namespace detalle

TuberiaAsincrona::TuberiaAsincrona(std::unique_ptr<Flujo> flujo) : flujo_(std::move(flujo)) {}
TuberiaAsincrona::~TuberiaAsincrona() = default;

Resultado<std::shared_ptr<TuberiaAsincrona>> TuberiaAsincrona::registrar(const kit::Ejecutor& ejecutor,
                                                                        windows::Handle handle) {
  struct stat st {};
  if (::fstat(handle.fd(), &st) != 0) return Error::de_errno(errno);
  // Un FIFO es una tubería de un solo sentido: no sirve para un canal dúplex.
  if (!S_ISSOCK(st.st_mode))
    return Error::mensaje(std::string(windows::textos::NO_ES_TUBERIA), Categoria::entrada_invalida);
  auto flujo = std::make_unique<Flujo>(ejecutor);
  std::error_code ec;
  flujo->socket.assign(asio::local::stream_protocol(), handle.fd(), ec);
  if (ec) return detalle::de_codigo(ec);
  handle.soltar();
  return std::shared_ptr<TuberiaAsincrona>(new TuberiaAsincrona(std::move(flujo)));
}

kit::Tarea<Resultado<std::size_t>> TuberiaAsincrona::leer(std::span<std::uint8_t> destino) {
  return detalle::leer_de(flujo_->socket, destino);
}

kit::Tarea<Hecho> TuberiaAsincrona::escribir_todo(std::span<const std::uint8_t> datos) {
  // Casi siempre cabe entero en el socket: se escribe aquí mismo, sin una
  // operación de Asio, cuyo final costaría otra vuelta del bucle (y con ella
  // un epoll_wait) antes de seguir. Lo que no quepa, o un error, va por Asio,
  // que espera hueco y da el error como siempre. Hay un solo escritor a la
  // vez, así que nada se cuela entre las dos partes.
  if (flujo_->socket.is_open() && !datos.empty()) {
    ssize_t n;
    do n = ::send(flujo_->socket.native_handle(), datos.data(), datos.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
      datos = datos.subspan(static_cast<std::size_t>(n));
      if (datos.empty()) co_return Hecho{};
    }
  }
  co_return co_await detalle::escribir_en(flujo_->socket, datos);
}

void TuberiaAsincrona::cerrar() {
  std::error_code ec;
  flujo_->socket.close(ec);
}

Error error_de_tuberia_rota() { return Error::de_errno(EPIPE); }

bool es_final_de_tuberia(const Error& error) {
  const auto c = error.codigo_de_sistema();
  return c == ECONNRESET || c == EPIPE;
}

}  // namespace tavro::canal
