// El montón de la biblioteca de C de Windows devuelve sus páginas libres con
// _heapmin.

#include <malloc.h>

#include "memoria.hpp"

namespace nexo::detalle {

void devolver_memoria_al_sistema() { _heapmin(); }

}  // namespace nexo::detalle
