#pragma once
// La frase para el usuario de una ejecución elevada que falló, y el texto de
// un código de salida.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "proto/api.hpp"

namespace panel {

// Con un `ErrorTavro`, su código elige la frase; sin él, la última línea no
// vacía de la salida de errores; sin ninguna, "tavro terminó con un error ({estado}).".
std::string texto_de_error(std::uint32_t codigo_de_salida, const std::optional<proto::ErrorTavro>& error,
                           std::span<const std::uint8_t> errores);

}  // namespace panel
