// El socket UDP de hoy, sobre Asio, con búferes grandes.

#include <asio/ip/v6_only.hpp>
#include <asio/socket_base.hpp>

#include <string>

#include "avisar.hpp"
#include "bufer_socket.hpp"
#include "gso.hpp"
#include "lindero/udp.hpp"
#include "nexo/socket.hpp"

namespace nexo {

namespace {

// Keeps the system's error number in both the text and the error itself. Only access_denied gets a
// category of its own; the others, address_in_use included, end up as otra.
tavro::Error error_asio(const asio::error_code& ec) {
  return tavro::Error::sistema(ec.message() + " (os error " + std::to_string(ec.value()) + ")",
                               ec == asio::error::address_in_use ? tavro::Categoria::otra
                               : ec == asio::error::access_denied ? tavro::Categoria::permiso_denegado
                                                                  : tavro::Categoria::otra,
                               ec.value());
}

class SocketAsio final : public SocketDatagramas {
 public:
  explicit SocketAsio(asio::ip::udp::socket s) : s_(std::move(s)) {
    // Asociado, la dirección local ya no cambia: se lee una vez y no en cada
    // paquete que llega.
    asio::error_code ec;
    local_ = s_.local_endpoint(ec);
  }

  // False means the system has no room now and the datagram was not sent, so the caller has to
  // offer it again, for instance after esperar_escritura. True means sent or given up as lost, and
  // an error is left for failures of the socket itself.
  tavro::Resultado<bool> enviar(const Direccion& destino, std::span<const std::uint8_t> datos) override {
    asio::error_code ec;
    s_.send_to(asio::buffer(datos.data(), datos.size()), destino, 0, ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again || ec == asio::error::no_buffer_space) return false;
    // Un destino inalcanzable no es un fallo del socket: QUIC lo trata como pérdida.
    if (ec == asio::error::network_unreachable || ec == asio::error::host_unreachable ||
        ec == asio::error::connection_refused || ec == asio::error::address_family_not_supported ||
        ec == asio::error::invalid_argument)
      return true;
    if (ec) return error_asio(ec);
    return true;
  }

  // An empty optional means there is nothing to read for now, which is not an error.
  tavro::Resultado<std::optional<Recibido>> recibir(Direccion& origen, std::span<std::uint8_t> bufer) override {
    for (;;) {
      const auto r = recibir_agrupado(s_.native_handle(), origen, bufer);
      if (r.estado == ResultadoGro::Estado::nada) return std::optional<Recibido>{};
      // Reads again instead of returning, since an empty result would tell the caller that the
      // queue is drained while datagrams may still be waiting.
      if (r.estado == ResultadoGro::Estado::ignorar) continue;  // un ICMP de un envío anterior
      if (r.estado == ResultadoGro::Estado::fallo)
        return error_asio(asio::error_code(r.error, asio::system_category()));
      // A zero segment means the read was not grouped, so the whole length becomes the segment:
      // 900 bytes with segment 0 give {900, 900}, while 3000 with segment 1200 stay {3000, 1200},
      // to be split as 1200, 1200 and 600.
      return std::optional<Recibido>{Recibido{r.largo, r.segmento ? r.segmento : r.largo}};
    }
  }

  kit::Tarea<tavro::Hecho> esperar_lectura() override {
    asio::error_code ec;
    // Waits only for readiness and takes no data; recibir does the reading. redirect_error puts a
    // failure in ec instead of throwing, so a wait cancelled by cerrar also comes back as an error
    // result.
    co_await s_.async_wait(asio::socket_base::wait_read, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return error_asio(ec);
    co_return tavro::Hecho{};
  }

  kit::Tarea<tavro::Hecho> esperar_escritura() override {
    asio::error_code ec;
    co_await s_.async_wait(asio::socket_base::wait_write, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return error_asio(ec);
    co_return tavro::Hecho{};
  }

  tavro::Resultado<bool> enviar_lote(const Direccion& destino, std::span<const std::uint8_t> datos,
                                     std::size_t segmento) override {
    // A batch that fits in one segment gains nothing from segmentation and goes straight to the
    // base class.
    if (gso_ && datos.size() > segmento) {
      const auto r = enviar_segmentado(s_.native_handle(), destino, datos, segmento);
      if (r != ResultadoGso::sin_gso) {
        if (r == ResultadoGso::lleno) return false;
        return true;  // enviado, o un destino que no llega: QUIC lo ve como pérdida
      }
      // The flag stays off for the life of the socket, so later batches skip the failed attempt.
      // This batch is not lost: it falls through to the base class below.
      gso_ = false;  // este camino no lo admite: uno a uno desde ahora
    }
    return SocketDatagramas::enviar_lote(destino, datos, segmento);
  }

  Direccion local() const override { return local_; }

  void cerrar() override {
    asio::error_code ec;
    // Closing cancels the pending waits, which then resume with an error. The result of the close
    // itself is dropped.
    s_.close(ec);
  }

 private:
  asio::ip::udp::socket s_;
  Direccion local_;
  bool gso_ = true;
};

// Asks for the receive and send buffers in turn and warns about each one that came out smaller
// than requested. A short buffer never stops the socket from opening.
void pedir_buferes(asio::ip::udp::socket& s, bool ipv6, const Avisos& avisos) {
  for (const bool recepcion : {true, false}) {
    const auto b = pedir_bufer(static_cast<std::intptr_t>(s.native_handle()), recepcion, lindero::BUFER_UDP);
    if (b.obtenido >= b.pedido) continue;
    const auto texto = std::string("el sistema dejó el búfer de ") + (recepcion ? "recepción" : "envío") +
                       " del socket UDP " + (ipv6 ? "IPv6" : "IPv4") + " en " + std::to_string(b.obtenido / 1024) +
                       " KiB de los " + std::to_string(b.pedido / 1024) +
                       " KiB pedidos: en las ráfagas se perderán paquetes";
    avisar(avisos, texto);
  }
}

}  // namespace

// Builds the socket step by step and wraps it only once it is bound and non-blocking. On an early
// return the local socket's destructor closes it.
tavro::Resultado<std::unique_ptr<SocketDatagramas>> abrir_socket_asio(const kit::Ejecutor& ejecutor, lindero::Familia familia,
                                                                      std::uint16_t puerto, const Avisos& avisos) {
  const bool ipv6 = familia == lindero::Familia::ipv6;
  asio::ip::udp::socket s(ejecutor);
  asio::error_code ec;
  const auto protocolo = ipv6 ? asio::ip::udp::v6() : asio::ip::udp::v4();
  s.open(protocolo, ec);
  if (ec) return error_asio(ec).contexto(ipv6 ? "no se pudo crear el socket UDP IPv6" : "no se pudo crear el socket UDP IPv4");
  // Has to come before bind. With it the IPv6 socket takes no IPv4 traffic, so an IPv4 socket can
  // use the same port beside it.
  if (ipv6) s.set_option(asio::ip::v6_only(true), ec);
  pedir_buferes(s, ipv6, avisos);
  s.bind(Direccion(protocolo == asio::ip::udp::v6() ? asio::ip::address(asio::ip::address_v6::any())
                                                    : asio::ip::address(asio::ip::address_v4::any()),
                   puerto),
         ec);
  if (ec)
    return error_asio(ec).contexto("no se pudo asociar el puerto UDP " + std::to_string(puerto) +
                                   (ipv6 ? " (IPv6)" : " (IPv4)"));
  // recibir works on the native handle and loops, so without this mode a read on an empty queue
  // would block the thread instead of reporting that nothing is there.
  s.non_blocking(true, ec);
  activar_gro(s.native_handle());
  // ec still holds the result of non_blocking, as activar_gro does not receive it; opening does
  // not depend on GRO being available.
  if (ec) return error_asio(ec);
  // The constructor reads the local address, so this must follow bind: with port 0, local() then
  // gives the port the system chose.
  return std::unique_ptr<SocketDatagramas>(new SocketAsio(std::move(s)));
}

}  // namespace nexo
