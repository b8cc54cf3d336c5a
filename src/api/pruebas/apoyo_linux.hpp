#pragma once
// Un cliente de bytes crudos sobre el socket de la API, para las pruebas del
// servidor en Linux.

#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "api/pruebas/apoyo.hpp"
#include "proto/api.hpp"
#include "proto/trama.hpp"

namespace tavro::api::apoyo {

inline int conectar_a(const std::string& ruta) {
  sockaddr_un d{};
  d.sun_family = AF_UNIX;
  std::strncpy(d.sun_path, ruta.c_str(), sizeof d.sun_path - 1);
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  if (::connect(s, reinterpret_cast<sockaddr*>(&d), sizeof d) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

inline bool mandar_a(int fd, std::span<const std::uint8_t> datos) {
  while (!datos.empty()) {
    const ssize_t n = ::send(fd, datos.data(), datos.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    datos = datos.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

// Un cliente que habla con el socket byte a byte, sin el cliente de la API:
// manda lo que se le diga y mira lo que llegó sin esperar.
class ClienteCrudo {
 public:
  explicit ClienteCrudo(const std::string& ruta) : fd_(conectar_a(ruta)) {}
  // Se queda con una conexión ya abierta (la de otra cuenta, por ejemplo).
  explicit ClienteCrudo(int fd) : fd_(fd) {}
  ~ClienteCrudo() {
    if (fd_ >= 0) ::close(fd_);
  }
  ClienteCrudo(const ClienteCrudo&) = delete;
  ClienteCrudo& operator=(const ClienteCrudo&) = delete;

  bool conectado() const { return fd_ >= 0; }
  bool mandar(std::span<const std::uint8_t> datos) { return mandar_a(fd_, datos); }
  bool mandar(const proto::PeticionApi& p) { return mandar(proto::codificar_trama(p)); }
  // Deja de escribir: el servidor ve el final.
  void cerrar_escritura() { ::shutdown(fd_, SHUT_WR); }

  // Lee lo que haya llegado, sin esperar, y si el servidor ya cerró.
  void mirar() {
    std::uint8_t b[65536];
    for (;;) {
      const ssize_t n = ::recv(fd_, b, sizeof b, MSG_DONTWAIT);
      if (n > 0) {
        recibidos_.insert(recibidos_.end(), b, b + n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // Un cierre con datos nuestros sin leer llega como ECONNRESET.
      if (n == 0 || (n < 0 && errno != EAGAIN)) cerrada_ = true;
      return;
    }
  }
  bool cerrada() {
    mirar();
    return cerrada_;
  }
  std::optional<proto::RespuestaApi> respuesta() {
    mirar();
    return respuesta_en(recibidos_);
  }
  std::size_t recibidos() {
    mirar();
    return recibidos_.size();
  }

 private:
  int fd_;
  proto::Bytes recibidos_;
  bool cerrada_ = false;
};

// Otra cuenta local, en un proceso hijo con su uid, que abre conexiones a la
// API cuando se le pide y pasa cada una al padre (SCM_RIGHTS). El servidor
// ve la cuenta que conectó (SO_PEERCRED se toma al conectar), y el padre lee
// y escribe con su runtime de reloj virtual. El hijo solo hace llamadas al
// sistema sobre lo preparado antes del fork.
class CuentaAjena {
 public:
  CuentaAjena(unsigned uid, const std::string& ruta) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par_) != 0) return;
    pid_ = ::fork();
    if (pid_ != 0) {
      ::close(par_[1]);
      par_[1] = -1;
      return;
    }
    ::close(par_[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(3);
    char pedido = 0;
    while (::read(par_[1], &pedido, 1) == 1) {
      const int fd = conectar_a(ruta);
      if (fd < 0 || !pasar(par_[1], fd)) ::_exit(4);
      ::close(fd);
    }
    ::_exit(0);
  }
  ~CuentaAjena() {
    if (par_[0] >= 0) ::close(par_[0]);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  CuentaAjena(const CuentaAjena&) = delete;
  CuentaAjena& operator=(const CuentaAjena&) = delete;

  // Una conexión nueva de esa cuenta; -1 si no se pudo.
  int conectar() {
    if (pid_ <= 0 || ::write(par_[0], "c", 1) != 1) return -1;
    char byte = 0;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec iov{&byte, 1};
    msghdr m{};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    if (::recvmsg(par_[0], &m, MSG_CMSG_CLOEXEC) != 1) return -1;
    const cmsghdr* c = CMSG_FIRSTHDR(&m);
    if (c == nullptr || c->cmsg_type != SCM_RIGHTS) return -1;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
    return fd;
  }

 private:
  static bool pasar(int por, int fd) {
    char byte = 'f';
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec iov{&byte, 1};
    msghdr m{};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    return ::sendmsg(por, &m, MSG_NOSIGNAL) == 1;
  }

  int par_[2] = {-1, -1};
  pid_t pid_ = -1;
};

}  // namespace tavro::api::apoyo
