/*
 * Builds an error reply that owns a copy of the text passed in.
 */
#include "api/respuesta.hpp"

#include <string>

namespace tavro::api {

proto::RespuestaApi respuesta_con_error(std::string_view texto) {
  proto::RespuestaApi r;
  r.error = std::string(texto);
  return r;
}

}  // namespace tavro::api
