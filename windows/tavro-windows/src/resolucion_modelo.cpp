/*
 * Stores registry values in a map instead of the registry, with an optional failure set
 * beforehand.
 */
#include "tavro_windows/errores.hpp"
#include "tavro_windows/resolucion_modelo.hpp"

namespace tavro::windows {

Hecho ModeloDeRegistro::poner_valor(const std::u16string& nombre, std::uint32_t tipo,
                                    std::span<const std::uint8_t> datos) {
  // The exchange resets fallo_, so only one write fails.
  if (fallo_ != 0) return error_win32(std::exchange(fallo_, 0));
  valores[nombre] = Valor{tipo, {datos.begin(), datos.end()}};
  return {};
}

}  // namespace tavro::windows
