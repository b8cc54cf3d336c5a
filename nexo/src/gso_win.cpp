#include "gso.hpp"

namespace nexo {

// Winsock tiene su propio envío segmentado (USO); hasta usarlo, uno a uno.
ResultadoGso enviar_segmentado(int, const Direccion&, std::span<const std::uint8_t>, std::size_t) {
  return ResultadoGso::sin_gso;
}

void activar_gro(int) {}

ResultadoGro recibir_agrupado(int, Direccion&, std::span<std::uint8_t>) {
  ResultadoGro r;
  r.estado = ResultadoGro::Estado::fallo;
  return r;
}

}  // namespace nexo
