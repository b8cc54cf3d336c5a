#pragma once
// Un cliente de bytes crudos sobre el socket de la API, para las pruebas del
// servidor en Linux.

#include <sys/socket.h>
#include <sys/un.h>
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

}  // namespace tavro::api::apoyo
