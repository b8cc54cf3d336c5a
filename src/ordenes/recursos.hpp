#pragma once
// La lista de `recursos` a partir de la respuesta de estado del servicio.

#include <string>

#include "proto/api.hpp"

namespace tavro::ordenes {

std::string texto_de_recursos(const proto::RespuestaApi& respuesta);

}  // namespace tavro::ordenes
