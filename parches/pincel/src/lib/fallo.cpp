#include "lib/fallo.hpp"

#include <cstdio>
#include <cstdlib>

namespace pincel {

void fallo_interno(const char* texto) {
  // Sin registro ni formato: el estado del programa ya no es de fiar.
  std::fprintf(stderr, "tavro-panel: fallo interno del renderizador: %s\n", texto);
  std::fflush(stderr);
  std::abort();
}

}  // namespace pincel
