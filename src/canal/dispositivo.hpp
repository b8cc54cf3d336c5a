#pragma once
// Lo que los puentes del monitor necesitan de la interfaz virtual. El
// dispositivo de verdad (Wintun en Windows, /dev/net/tun en Linux) lo pone el
// monitor; cómo sabe que no hay nada esperando o que está ocupado es cosa suya.

#include <cstdint>
#include <optional>
#include <span>

#include "kit/asio.hpp"
#include "tavro/resultado.hpp"

namespace tavro::canal {

class DispositivoVirtual {
 public:
  virtual ~DispositivoVirtual() = default;
  // Un paquete sin esperar, válido hasta la siguiente llamada; nada si no hay
  // ninguno esperando.
  virtual Resultado<std::optional<std::span<const std::uint8_t>>> recibir() = 0;
  // Espera (en un trabajador bloqueante si hace falta, nunca en el hilo del
  // runtime) a que el dispositivo avise de que hay paquetes.
  virtual kit::Tarea<Hecho> esperar_paquetes() = 0;
  // Envía sin esperar: true si salió, false si el dispositivo está ocupado.
  virtual Resultado<bool> enviar(std::span<const std::uint8_t> paquete) = 0;
  // Envía desde un trabajador bloqueante cuando el dispositivo estaba ocupado.
  virtual kit::Tarea<Hecho> enviar_esperando(std::span<const std::uint8_t> paquete) = 0;
  // Varios paquetes que ya estaban listos, en su orden, esperando si hace
  // falta. Un paquete que no sale no para los demás: se devuelve el último
  // error. Sin más, uno a uno; un dispositivo que sabe juntarlos (los
  // segmentos TCP de un flujo en Linux) lo hace aquí.
  virtual kit::Tarea<Hecho> enviar_varios(std::span<const std::span<const std::uint8_t>> paquetes);
};

}  // namespace tavro::canal
