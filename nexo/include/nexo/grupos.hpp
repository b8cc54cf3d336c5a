#pragma once
// Grupos de intercambio de claves de TLS por su número de registro.

#include <cstdint>
#include <string_view>

namespace nexo {

inline constexpr std::uint16_t GRUPO_X25519 = 0x001D;
inline constexpr std::uint16_t GRUPO_X25519MLKEM768 = 0x11EC;

// El nombre TLS del grupo ("X25519MLKEM768"), o vacío si no es de la lista.
std::string_view nombre_de_grupo(std::uint16_t grupo);

}  // namespace nexo
