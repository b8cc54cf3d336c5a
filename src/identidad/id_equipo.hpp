#pragma once
// Las formas de un id de equipo para personas: completo (64 dígitos
// hexadecimales en minúscula) y lo que se acepta al teclearlo. El corto es
// `tavro::id_corto` (tavro/id_corto.hpp), el mismo en todas las capas.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavro::identidad {

std::string id_completo(std::span<const std::uint8_t, 32> id);

// 64 dígitos hexadecimales en minúscula, o base32 (RFC 4648, sin "=", letras
// en cualquier caja) que dé 32 bytes; además debe ser una llave Ed25519 válida.
std::optional<std::array<std::uint8_t, 32>> analizar_id_equipo(std::string_view texto);

}  // namespace tavro::identidad
