#pragma once
// Utilidades de texto UTF-8 que comparten los analizadores: espacios en
// blanco de Unicode (no solo ASCII), recorte y partición en palabras.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::unicode {

// Propiedad White_Space de Unicode.
bool es_blanco(char32_t c);

// Decodifica el escalar que empieza en `i` y avanza `i`; una secuencia mal
// formada da U+FFFD y avanza un byte.
char32_t siguiente(std::string_view texto, std::size_t& i);

// Quita los blancos Unicode de ambos extremos.
std::string_view recortar(std::string_view texto);

// Parte en los blancos Unicode; los trozos vacíos se saltan.
std::vector<std::string_view> palabras(std::string_view texto);

// Minúsculas de A–Z; el resto queda igual.
std::string minusculas_ascii(std::string_view texto);

// ¿Es UTF-8 bien formado?
bool utf8_valido(std::string_view texto);

// Valores escalares del texto.
std::size_t escalares(std::string_view texto);

}  // namespace tavro::unicode
