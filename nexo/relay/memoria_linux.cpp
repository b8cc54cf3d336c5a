#include "memoria.hpp"

#include <cstddef>  // y con ella __GLIBC__, si es la de GNU

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace nexo::relay {

void devolver_memoria_libre() {
#if defined(__GLIBC__)
  // Con 0 no deja colchón arriba; y recorre también los huecos de en medio.
  (void)::malloc_trim(0);
#endif
}

}  // namespace nexo::relay
