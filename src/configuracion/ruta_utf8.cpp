// Las rutas de la configuración llegan como texto UTF-8, en los dos sistemas.
// Aparte de la carga, que toca el sistema, para que el lector se compile solo.

#include "configuracion/configuracion.hpp"

namespace tavro {

std::filesystem::path ruta_utf8(std::string_view t) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(t.data()), t.size()));
}

}  // namespace tavro
