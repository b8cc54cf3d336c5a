#pragma once
// libsodium se inicia una sola vez, al empezar el proceso: lo hacen el `main`
// del programa y el de las pruebas, antes de cualquier otra cosa. El resto del
// código da por hecho que ya está iniciada y no la inicia por su cuenta.

#include "tavro/resultado.hpp"

namespace tavro {

// Elige las implementaciones de la máquina y prepara el generador del
// sistema. Si falla, el proceso no tiene llaves ni aleatorios seguros y debe
// terminar con el error. Llamarla otra vez no hace nada.
Hecho iniciar_sodio();

}  // namespace tavro
