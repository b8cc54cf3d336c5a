/*
 * Default batch send: each packet goes out in turn, waiting only when the device is busy.
 */
#include "canal/dispositivo.hpp"

namespace tavro::canal {

kit::Tarea<Hecho> DispositivoVirtual::enviar_varios(std::span<const std::span<const std::uint8_t>> paquetes) {
  Hecho resultado;
  for (const auto paquete : paquetes) {
    auto enviado = enviar(paquete);
    Hecho hecho;
    if (!enviado.ok()) hecho = std::move(enviado).error();
    else if (!*enviado) hecho = co_await enviar_esperando(paquete);
    // A later success doesn't erase an earlier error.
    if (!hecho.ok()) resultado = std::move(hecho);
  }
  co_return resultado;
}

}  // namespace tavro::canal
