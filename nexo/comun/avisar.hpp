#pragma once
// Un aviso del transporte a su destino, o a la salida de errores si no tiene.

#include <string_view>

#include "nexo/socket.hpp"

namespace nexo {

void avisar(const Avisos& avisos, std::string_view texto);

}  // namespace nexo
