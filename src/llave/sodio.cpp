#include "llave/sodio.hpp"

#include <sodium.h>

#include <cstdlib>

namespace tavro::llave {

void iniciar_sodio() {
  static const bool listo = [] {
    // Sin generador del sistema no hay llaves seguras: mejor no seguir.
    if (sodium_init() < 0) std::abort();
    return true;
  }();
  (void)listo;
}

}  // namespace tavro::llave
