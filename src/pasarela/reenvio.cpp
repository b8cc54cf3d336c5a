/*
 * Checks an interface name byte by byte, so that it can stand as one component of a system path.
 */
#include "pasarela/reenvio.hpp"

namespace tavro::pasarela {

bool nombre_de_interfaz_valido(std::string_view nombre) {
  if (nombre.empty() || nombre.size() > 15 || nombre == "." || nombre == "..") return false;
  for (const char c : nombre) {
    // Unsigned, so that UTF-8 bytes from 0x80 up pass; as negative chars they would fall under the
    // 0x20 test.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f || c == '/' || c == '\\') return false;
  }
  return true;
}

}  // namespace tavro::pasarela
