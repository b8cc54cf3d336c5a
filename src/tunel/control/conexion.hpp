#pragma once
// Lo que el plano de control usa de una conexión con un par: cada mensaje de
// control va solo en un stream bidireccional propio. Quien pide abre el
// stream, escribe el mensaje, termina su lado y lee la respuesta en el mismo
// stream; un mensaje de un solo sentido se lanza y no se espera.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "identidad/bytes.hpp"
#include "kit/asio.hpp"
#include "kit/reloj.hpp"
#include "proto/enlace.hpp"
#include "tavro/resultado.hpp"

namespace tavro::control {

using namespace std::chrono_literals;
using Id = identidad::Bytes32;

// Lo más que se lee de un stream de mensaje, petición o respuesta.
inline constexpr std::size_t MAX_MENSAJE = 33554432;  // 32 MiB
// Lo que se espera una respuesta desde que se terminó de enviar la petición.
inline constexpr kit::Duracion PLAZO_RESPUESTA = 10s;

// La mitad de recepción de una petición ya enviada.
class Respuesta {
 public:
  virtual ~Respuesta() = default;
  // La respuesta entera; una más larga que `limite` falla.
  virtual kit::Tarea<Resultado<proto::Bytes>> leer(std::size_t limite) = 0;
};

class ConexionControl {
 public:
  virtual ~ConexionControl() = default;
  // Abre un stream, escribe el mensaje entero y termina el lado propio.
  virtual kit::Tarea<Resultado<std::unique_ptr<Respuesta>>> enviar_peticion(proto::Bytes mensaje) = 0;
  // Un mensaje de un solo sentido: vuelve enseguida; no hay garantía de entrega.
  virtual void enviar_mensaje(proto::Mensaje mensaje) = 0;
  // Si el camino en uso pasa por un relay (false si no se puede saber).
  virtual bool por_relay() const = 0;
  virtual bool viva() const = 0;
  virtual void cerrar(std::uint64_t codigo, std::string_view motivo) = 0;
};

// Las copias comparten la conexión.
using Conexion = std::shared_ptr<ConexionControl>;

}  // namespace tavro::control
