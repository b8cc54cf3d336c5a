#pragma once
// El texto de uso que imprime `tavro ayuda`.

#include <string_view>

namespace tavro::ordenes {

std::string_view texto_de_ayuda();

}  // namespace tavro::ordenes
