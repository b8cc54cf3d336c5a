/*
 * Prepares data for registry values: UTF-16 text becomes bytes, and writes go through a
 * ClaveRegistro after a size check.
 */
#include "tavro_windows/resolucion.hpp"

#include <limits>

#include "tavro_windows/texto.hpp"

namespace tavro::windows {

Hecho escribir_valor_registro(ClaveRegistro& clave, std::string_view nombre, std::uint32_t tipo,
                              std::span<const std::uint8_t> datos) {
  // Windows takes the size as 32 bits, so 4294967296 bytes would be cut to 0 without this check.
  if (datos.size() > std::numeric_limits<std::uint32_t>::max())
    return Error::mensaje("buffer demasiado grande", Categoria::entrada_invalida);
  return clave.poner_valor(a_utf16(nombre), tipo, datos);
}

// Writes the low byte first: 0x0041 becomes 41 00. No terminator is added; it must be in the text
// if wanted.
std::vector<std::uint8_t> copiar_utf16(std::u16string_view texto) {
  std::vector<std::uint8_t> b;
  b.reserve(texto.size() * 2);
  for (const char16_t u : texto) {
    b.push_back(static_cast<std::uint8_t>(u & 0xFF));
    b.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return b;
}

}  // namespace tavro::windows
