#include "tavro_windows/errores.hpp"

#include <cstdio>
#include <string>

namespace tavro::windows {

// Aquí no hay tabla de mensajes de Windows: el código basta para decidir y
// para buscarlo.
std::string descripcion_del_sistema(std::int64_t codigo) {
  if (codigo < 0 || codigo > 0xFFFF) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(codigo));
    return std::string("HRESULT ") + hex;
  }
  return "error de Windows " + std::to_string(codigo);
}

}  // namespace tavro::windows
