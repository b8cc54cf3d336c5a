#pragma once
// Lo que el proceso de red necesita de fuera para hablar con el monitor: el
// conducto de paquetes hacia la interfaz virtual, la vía de órdenes y avisos
// y las señales de parada. En el servicio son la tubería de paquetes, el
// canal interno y las señales del sistema; en las pruebas, colas en memoria.

#include <optional>

#include "kit/asio.hpp"
#include "kit/cola.hpp"
#include "proto/interno.hpp"
#include "tavro/resultado.hpp"
#include "tunel/red/paquete.hpp"

namespace tavro::red {

// Las dos tareas de la tubería de paquetes. Cada una corre suelta mientras
// viva el proceso de red.
class ConductoPaquetes {
 public:
  virtual ~ConductoPaquetes() = default;
  // Pasa a `entrada` cada paquete que llega de la interfaz, esperando hueco.
  // Termina en silencio cuando el conducto se cierra o falla, o cuando el
  // receptor de la cola ya no está; entonces la cola se cierra.
  virtual kit::Tarea<void> leer_paquetes(kit::Emisor<Paquete> entrada) = 0;
  // Escribe hacia la interfaz los paquetes de `salida`, juntando en cada
  // escritura los que ya esperan. Termina cuando se cierra la cola o falla
  // una escritura; entonces la cola se cierra para quien escriba después.
  virtual kit::Tarea<void> escribir_lotes(kit::Receptor<Paquete> salida) = 0;
};

// Las órdenes del monitor y los avisos hacia él.
class ViaMonitor {
 public:
  virtual ~ViaMonitor() = default;
  // La siguiente orden; nada cuando el canal terminó; un error cuando una
  // trama no decodifica como `Orden`.
  virtual kit::Tarea<Resultado<std::optional<proto::Orden>>> recibir_orden() = 0;
  // Escribe un aviso entero; un error si el canal ya no se puede escribir.
  virtual kit::Tarea<Hecho> enviar_aviso(const proto::Aviso& aviso) = 0;
};

// Las señales del sistema que paran o recargan el proceso.
class SenalesDeParada {
 public:
  enum class Senal { parada, recarga };
  virtual ~SenalesDeParada() = default;
  virtual kit::Tarea<Senal> esperar() = 0;
};

}  // namespace tavro::red
