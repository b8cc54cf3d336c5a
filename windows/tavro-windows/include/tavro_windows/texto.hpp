#pragma once
// Conversiones entre UTF-8 y UTF-16 (las cadenas anchas de Windows).

#include <string>
#include <string_view>

namespace tavro::windows {

// UTF-8 a UTF-16; una secuencia mal formada se vuelve U+FFFD.
std::u16string a_utf16(std::string_view texto);
// UTF-16 a UTF-8; un sustituto suelto se vuelve U+FFFD.
std::string de_utf16(std::u16string_view texto);

}  // namespace tavro::windows
