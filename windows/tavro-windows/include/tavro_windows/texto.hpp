#pragma once
// Conversiones entre UTF-8 y UTF-16 (las cadenas anchas de Windows).

#include <string>
#include <string_view>

namespace tavro::windows {

// UTF-8 a UTF-16; una secuencia mal formada se vuelve U+FFFD y un NUL del
// texto pasa tal cual. `c_str()` del resultado termina en el NUL que esperan
// las llamadas de Windows.
std::u16string a_utf16(std::string_view texto);
// Añade a `destino` las unidades UTF-16 del texto, sin NUL: para componer
// líneas de órdenes y multicadenas.
void extender_utf16(std::u16string& destino, std::string_view texto);
// UTF-16 a UTF-8; un sustituto suelto se vuelve U+FFFD. Si un texto es UTF-8
// bien formado lo dice `tavro::unicode::utf8_valido`.
std::string de_utf16(std::u16string_view texto);

}  // namespace tavro::windows
