#include "tavro/ruta.hpp"

namespace tavro {

std::string texto_de_ruta(const std::filesystem::path& ruta) {
  // u8string() lanza en Windows si el nombre no es UTF-16 válido; la excepción
  // no sale de aquí.
  try {
    const std::u8string u = ruta.u8string();
    return std::string(u.begin(), u.end());
  } catch (...) {
    return {};
  }
}

}  // namespace tavro
