#pragma once
// Comprobación de UTF-8 (sin sobrelargos, sin sustitutos, hasta U+10FFFF).

#include <string_view>

namespace tavro::registro {

bool es_utf8_valido(std::string_view texto);

}  // namespace tavro::registro
