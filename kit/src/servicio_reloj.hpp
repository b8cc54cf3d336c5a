#pragma once
// El reloj vive en el io_context como un servicio de Asio: así lo encuentra
// cualquiera que tenga un ejecutor, y dura lo que dura el io_context (los
// temporizadores que se destruyen al cerrarlo aún pueden desarmarse en él).

#include <memory>

#include "kit/reloj.hpp"

namespace kit::detalle {

class ServicioReloj final : public asio::execution_context::service {
 public:
  static asio::execution_context::id id;
  // El del sistema, si nadie puso otro al crear el runtime.
  explicit ServicioReloj(asio::execution_context& contexto);
  // `reloj` nulo: también el del sistema.
  ServicioReloj(asio::execution_context& contexto, std::unique_ptr<Reloj> reloj);
  Reloj& reloj() { return *reloj_; }

 private:
  void shutdown() override {}
  std::unique_ptr<Reloj> propio_;  // nada: el del sistema, que es de todos
  Reloj* reloj_;
};

}  // namespace kit::detalle
