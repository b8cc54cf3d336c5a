/*
 * Reads the key group that a connection negotiated, compares it with the required one and gives it
 * a printable name.
 */
#include "tunel/red/enlace/cierres.hpp"

#include <array>

#include "nexo/grupos.hpp"
#include "tavro/hex.hpp"

namespace tavro::enlace {

std::optional<std::uint16_t> grupo_negociado(const nexo::Conexion& c) { return c.grupo(); }

// Without a handshake the optional is empty and equals no group, so the answer is false.
bool grupo_poscuantico(const nexo::Conexion& c) { return grupo_negociado(c) == nexo::GRUPO_X25519MLKEM768; }

std::string nombre_del_grupo(std::optional<std::uint16_t> grupo) {
  if (!grupo) return "ninguno";
  const auto nombre = nexo::nombre_de_grupo(*grupo);
  if (!nombre.empty()) return std::string(nombre);
  // Un grupo sin nombre, como 0x y sus cuatro cifras hexadecimales.
  const std::array<std::uint8_t, 2> bytes{static_cast<std::uint8_t>(*grupo >> 8), static_cast<std::uint8_t>(*grupo)};
  // High byte first: 0x1234 gives the bytes 12 and 34, hence "0x1234".
  return "0x" + a_hex(bytes);
}

}  // namespace tavro::enlace
