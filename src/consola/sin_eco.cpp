/*
 * Collects a secret line byte by byte from a source the caller supplies, so each platform only
 * provides the reading.
 */
#include "consola/sin_eco.hpp"

namespace tavro::consola {

Resultado<Secreto> leer_linea_secreta(const std::function<Resultado<std::optional<std::uint8_t>>()>& siguiente) {
  Secreto linea(256);
  std::size_t largo = 0;
  for (;;) {
    auto b = siguiente();
    if (!b) return std::move(b).error();
    if (!b->has_value()) return Error::mensaje("la entrada terminó");
    const std::uint8_t byte = **b;
    *b = std::nullopt;
    if (byte == '\n') {
      if (largo > 0 && linea[largo - 1] == '\r') --largo;
      linea.redimensionar(largo);
      return linea;
    }
    // The 257th byte finds the buffer full and doubles it from 256 to 512.
    if (largo == linea.size()) linea.redimensionar(linea.size() * 2);
    linea[largo++] = byte;
  }
}

}  // namespace tavro::consola
