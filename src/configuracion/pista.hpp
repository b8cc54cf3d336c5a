#pragma once
// Lo que se escribe en una línea `pista`: el id de un equipo y sus
// direcciones de socket.

#include <array>
#include <cstdint>
#include <string_view>

#include "configuracion/configuracion.hpp"
#include "tavro/resultado.hpp"

namespace tavro {

// 64 dígitos hexadecimales o 52 caracteres de base32 (RFC 4648, sin «=»,
// letras en cualquier caja): los 32 bytes de la llave del equipo.
Resultado<std::array<std::uint8_t, 32>> leer_id_de_equipo(std::string_view texto);

// "1.2.3.4:5" o "[fd00::1]:5".
Resultado<DireccionSocket> leer_direccion_socket(std::string_view texto);

}  // namespace tavro
