#pragma once
// Lo que usan las pruebas del servidor de la API en Linux: un cliente de
// bytes crudos sobre el socket y un monitor de prueba al otro lado de la cola.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "api/peticion_local.hpp"
#include "kit/asio.hpp"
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

// La respuesta que hay en los bytes recibidos, si ya están enteros.
inline std::optional<proto::RespuestaApi> respuesta_en(const proto::Bytes& datos) {
  if (datos.size() < 4) return std::nullopt;
  const std::size_t largo = std::size_t{datos[0]} << 24 | std::size_t{datos[1]} << 16 | std::size_t{datos[2]} << 8 |
                            datos[3];
  if (datos.size() < 4 + largo) return std::nullopt;
  auto r = proto::RespuestaApi::decodificar(std::span(datos).subspan(4, largo));
  if (!r.ok()) return std::nullopt;
  return std::move(r).valor();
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

// Un monitor de prueba: saca cada petición de la cola y se la da a `tratar`,
// que la contesta, la suelta sin contestar o se la guarda.
inline kit::Tarea<void> monitor_de_prueba(ColaDePeticiones cola, std::function<void(PeticionLocal)> tratar) {
  for (;;) {
    auto e = co_await cola.recibir();
    if (e.cancelada() || !*e) co_return;
    tratar(std::move(**e));
  }
}

// Lo que contesta un monitor que funciona: el estado dice si quien llama es
// administrador, el ping cuántos bytes de equipo recibió y la recarga se hace
// para cualquiera (la negativa a quien no es administrador no es cosa suya aquí).
inline proto::RespuestaApi respuesta_de_prueba(const PeticionLocal& p) {
  proto::RespuestaApi r;
  if (p.peticion.peticion.es<proto::TipoPeticion::Estado>()) {
    r.red = "casa";
    r.dominio = p.es_admin ? "admin" : "común";
  } else if (const auto* equipo = p.peticion.peticion.si<proto::TipoPeticion::Ping>()) {
    r.red = "pong " + std::to_string(equipo->size());
  }
  return r;
}

}  // namespace tavro::api::apoyo
