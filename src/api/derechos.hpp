#pragma once
// Qué puede pedir cada cual: el estado y el ping, cualquiera; recargar,
// solo un administrador. El monitor lo vuelve a mirar, pero la negativa sale
// de aquí, donde se aprendió quién llama, y la petición ni siquiera le llega.

#include <optional>
#include <string_view>

#include "proto/api.hpp"

namespace tavro::api {

// La respuesta de error a una petición que quien llama no puede hacer; nada
// si puede hacerla.
std::optional<std::string_view> negativa(const proto::PeticionApi& peticion, bool es_admin);

}  // namespace tavro::api
