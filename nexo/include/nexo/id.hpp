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

// Los 5 primeros bytes en hexadecimal (10 cifras), como van en los registros.
// El id entero en hexadecimal es `tavro::a_hex(id)`.
std::string id_corto(const IdEquipo& id);

// La llave pública de una semilla Ed25519 de 32 bytes.
tavro::Resultado<IdEquipo> id_de_semilla(std::span<const std::uint8_t> semilla);

}  // namespace nexo
