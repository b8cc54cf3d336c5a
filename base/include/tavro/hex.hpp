#pragma once
// Hexadecimal de todo el programa: dos cifras en minúscula por byte, sin
// separador. Es la forma en que se escriben los ids, las huellas y los
// nombres al azar, y la única que se acepta al leer: un texto que no la tiene
// no lo escribió Tavro.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavro/resultado.hpp"

namespace tavro {

std::string a_hex(std::span<const std::uint8_t> bytes);
std::string a_hex(std::string_view bytes);

// Los bytes de un texto hexadecimal en minúscula. Un largo impar o una cifra
// que no es de 0-9 ni de a-f (también las mayúsculas) es entrada inválida.
Resultado<std::vector<std::uint8_t>> de_hex(std::string_view texto);

}  // namespace tavro
