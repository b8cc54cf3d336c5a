#pragma once
// Envío segmentado por el sistema (GSO): muchos datagramas en una llamada.

#include <cstddef>
#include <cstdint>
#include <span>

#include "nexo/socket.hpp"

namespace nexo {

enum class ResultadoGso { enviado, lleno, sin_gso, fallo };

ResultadoGso enviar_segmentado(int descriptor, const Direccion& destino, std::span<const std::uint8_t> datos,
                               std::size_t segmento);

// Recepción con GRO: el sistema entrega juntos varios datagramas del mismo origen.
struct ResultadoGro {
  enum class Estado { recibido, nada, ignorar, fallo };
  Estado estado = Estado::nada;
  std::size_t largo = 0;
  std::size_t segmento = 0;  // 0: uno solo
  int error = 0;
};
void activar_gro(int descriptor);
ResultadoGro recibir_agrupado(int descriptor, Direccion& origen, std::span<std::uint8_t> bufer);

}  // namespace nexo
