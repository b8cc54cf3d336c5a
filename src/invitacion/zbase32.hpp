#pragma once
// z-base-32 tal como lo usan los códigos de invitación: bits del primer byte
// primero, grupos de 5, el último rellenado con ceros y sin caracteres de relleno.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::invitacion {

std::string a_zbase32(std::span<const std::uint8_t> bytes);
// Solo minúsculas del alfabeto, un largo que la codificación pueda dar y
// bits de relleno a cero; si no, nada.
std::optional<std::vector<std::uint8_t>> de_zbase32(std::string_view texto);

}  // namespace tavro::invitacion
