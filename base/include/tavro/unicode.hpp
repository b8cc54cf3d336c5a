#pragma once
// Utilidades de texto UTF-8 que comparten los analizadores y quien muestra
// texto ajeno: espacios en blanco de Unicode (no solo ASCII), recorte,
// partición en palabras, la codificación de un escalar y qué es un carácter
// de control.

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

// Añade `c` en UTF-8. Lo que no es un escalar (un sustituto, más allá de
// U+10FFFF) se escribe como U+FFFD: nunca sale UTF-8 mal formado.
void anadir_utf8(std::string& destino, char32_t c);

// Los caracteres de control: C0 (U+0000–U+001F), DEL (U+007F) y C1
// (U+0080–U+009F). Un terminal obedece también a los C1 (U+009B es el CSI de
// ocho bits), así que el texto ajeno que se muestra los neutraliza todos; qué
// pone en su lugar (un blanco, U+FFFD, un escape) lo decide cada salida, y
// quien deja pasar el tabulador lo dice aparte.
constexpr bool es_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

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
