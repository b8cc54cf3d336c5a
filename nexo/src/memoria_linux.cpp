// glibc guarda lo liberado en sus arenas; malloc_trim se lo devuelve al
// sistema. Con AddressSanitizer el asignador es el suyo, con su cuarentena
// de bloques liberados: se vacía con su propia llamada.

#include <malloc.h>

#include "memoria.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define NEXO_CON_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NEXO_CON_ASAN 1
#endif
#endif

#ifdef NEXO_CON_ASAN
extern "C" void __sanitizer_purge_allocator();
#endif

namespace nexo::detalle {

void devolver_memoria_al_sistema() {
#ifdef NEXO_CON_ASAN
  __sanitizer_purge_allocator();
#else
  malloc_trim(0);
#endif
}

}  // namespace nexo::detalle
