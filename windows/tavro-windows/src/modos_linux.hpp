#pragma once
// Traducción de un descriptor de seguridad al modo de un archivo de Linux.

#include <sys/types.h>

#include "tavro_windows/descriptor.hpp"

namespace tavro::windows {

// Las cuentas de confianza (SYSTEM, Administradores o el propio usuario) son
// el dueño; los usuarios autenticados y Todos, el grupo y los demás. Otras
// cuentas concretas no tienen modo que las nombre y no reciben nada.
mode_t modo_de_descriptor(const DescriptorSeguridad& d, bool carpeta);

}  // namespace tavro::windows
