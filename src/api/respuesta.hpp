#pragma once
// Las respuestas que compone el propio servidor.

#include <string_view>

#include "proto/api.hpp"

namespace tavro::api {

// Una respuesta que solo lleva el texto de un error; lo demás, vacío.
proto::RespuestaApi respuesta_con_error(std::string_view texto);

}  // namespace tavro::api
