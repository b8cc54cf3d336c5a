#pragma once
// El id de un equipo en el transporte: su llave pública Ed25519 de 32 bytes.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "tavro/resultado.hpp"
#include "tavro/secreto.hpp"

namespace nexo {

using IdEquipo = std::array<std::uint8_t, 32>;

// Su forma corta es `tavro::id_corto(id)` (tavro/id_corto.hpp), la misma que
// usa el resto del programa; el id entero en hexadecimal es `tavro::a_hex(id)`.

// La llave pública de una semilla Ed25519 de 32 bytes.
tavro::Resultado<IdEquipo> id_de_semilla(std::span<const std::uint8_t> semilla);

}  // namespace nexo
