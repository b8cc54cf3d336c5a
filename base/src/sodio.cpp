#include "tavro/sodio.hpp"

#include <sodium.h>

namespace tavro {

Hecho iniciar_sodio() {
  // 0: recién iniciada; 1: ya lo estaba; -1: no se pudo.
  if (::sodium_init() < 0) return Error::mensaje("no se pudo iniciar libsodium", Categoria::otra);
  return {};
}

}  // namespace tavro
