#pragma once
// Lo que nexo necesita de un socket UDP. Hoy lo da Asio; lindero, con su
// reasociación tras cambios de red, dará otra implementación de lo mismo.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <asio/ip/udp.hpp>

#include "kit/asio.hpp"
#include "tavro/resultado.hpp"

namespace nexo {

using Direccion = asio::ip::udp::endpoint;

class SocketDatagramas {
 public:
  virtual ~SocketDatagramas() = default;
  // Envía sin esperar. false: el búfer del sistema está lleno (el paquete no salió).
  virtual tavro::Resultado<bool> enviar(const Direccion& destino, std::span<const std::uint8_t> datos) = 0;
  // Recibe sin esperar; nada si no hay datagramas.
  virtual tavro::Resultado<std::optional<std::size_t>> recibir(Direccion& origen, std::span<std::uint8_t> bufer) = 0;
  virtual kit::Tarea<tavro::Hecho> esperar_lectura() = 0;
  virtual kit::Tarea<tavro::Hecho> esperar_escritura() = 0;
  // La dirección local asociada (sin especificar, con el puerto real).
  virtual Direccion local() const = 0;
  virtual void cerrar() = 0;
};

// Socket de Asio asociado a 0.0.0.0 o a :: (solo IPv6) en `puerto`.
tavro::Resultado<std::unique_ptr<SocketDatagramas>> abrir_socket_asio(const kit::Ejecutor& ejecutor, bool ipv6,
                                                                      std::uint16_t puerto);

}  // namespace nexo
