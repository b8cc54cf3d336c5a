// Los avisos de cambios de red en Linux: un socket de rtnetlink suscrito a
// los grupos de enlaces, direcciones IPv4 e IPv6 y rutas IPv4 e IPv6. Cada
// mensaje que llega es un aviso sin contenido para el actor; qué cambió lo
// dice la relectura.

#include <libmnl/libmnl.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <asio/posix/stream_descriptor.hpp>

#include "lindero/netmon.hpp"
#include "lindero/registro.hpp"
#include "sistema.hpp"

namespace lindero::netmon {

namespace {

constexpr const char* DESTINO = "lindero::netmon::linux";

tavro::Error error_io(int numero) { return tavro::Error::mensaje("IO").sobre(udp::detalle::error_de_codigo(numero)); }

struct Escucha {
  mnl_socket* nl = nullptr;
  asio::posix::stream_descriptor descriptor;
  kit::Emisor<Aviso> emisor;
  Escucha(const kit::Ejecutor& e, kit::Emisor<Aviso> em) : descriptor(e), emisor(std::move(em)) {}
  ~Escucha() {
    asio::error_code ec;
    descriptor.close(ec);
    if (nl) mnl_socket_close(nl);
  }
};

void avisar(Escucha& e) {
  const auto r = e.emisor.intentar_enviar(Aviso{});
  if (r == kit::Envio::enviado) return;
  registrar(Nivel::aviso, DESTINO,
            std::string("unable to send: netlink change notification: ") + (r == kit::Envio::llena ? "Full(..)" : "Closed(..)"));
}

// Lee lo que haya y da un aviso por mensaje; vuelve a esperar. Termina al
// cerrarse el descriptor (el registro se fue) o con un fallo del socket.
kit::Tarea<void> escuchar(std::shared_ptr<Escucha> e) {
  std::vector<char> bufer(32768);
  for (;;) {
    asio::error_code ec;
    co_await e->descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                                      asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    for (;;) {
      const ssize_t n = ::recv(e->descriptor.native_handle(), bufer.data(), bufer.size(), MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        // El núcleo tiró avisos por falta de sitio: algo cambió seguro.
        if (errno == ENOBUFS) {
          avisar(*e);
          continue;
        }
        registrar(Nivel::aviso, DESTINO, "netlink receive failed: " + udp::detalle::error_de_codigo(errno).texto());
        co_return;
      }
      auto* m = reinterpret_cast<const nlmsghdr*>(bufer.data());
      int largo = static_cast<int>(n);
      for (; mnl_nlmsg_ok(m, largo); m = mnl_nlmsg_next(m, &largo))
        if (m->nlmsg_type != NLMSG_DONE && m->nlmsg_type != NLMSG_NOOP) avisar(*e);
    }
  }
}

class RegistroLinux final : public RegistroAvisos {
 public:
  explicit RegistroLinux(std::shared_ptr<Escucha> e) : e_(std::move(e)) {}
  // Cerrar el descriptor despierta a la escucha, que termina.
  ~RegistroLinux() override {
    registrar(Nivel::traza, DESTINO, "unregistering netlink listener");
    asio::error_code ec;
    e_->descriptor.close(ec);
    if (e_->nl) mnl_socket_close(e_->nl);
    e_->nl = nullptr;
  }

 private:
  std::shared_ptr<Escucha> e_;
};

}  // namespace

tavro::Resultado<std::unique_ptr<RegistroAvisos>> registrar_avisos(const kit::Ejecutor& ejecutor,
                                                                   kit::Emisor<Aviso> emisor) {
  registrar(Nivel::traza, DESTINO, "registering netlink listener");
  auto e = std::make_shared<Escucha>(ejecutor, std::move(emisor));
  e->nl = mnl_socket_open2(NETLINK_ROUTE, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (!e->nl) return error_io(errno);
  const unsigned grupos = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (mnl_socket_bind(e->nl, grupos, MNL_SOCKET_AUTOPID) < 0) return error_io(errno);
  // El motor de E/S tiene su propia copia del descriptor: cada dueño cierra la suya.
  const int copia = ::fcntl(mnl_socket_get_fd(e->nl), F_DUPFD_CLOEXEC, 0);
  if (copia < 0) return error_io(errno);
  asio::error_code ec;
  e->descriptor.assign(copia, ec);
  if (ec) {
    ::close(copia);
    return error_io(ec.value());
  }
  kit::lanzar(ejecutor, escuchar(e));
  return std::unique_ptr<RegistroAvisos>(new RegistroLinux(std::move(e)));
}

}  // namespace lindero::netmon
