#pragma once
// Cuántos descriptores puede abrir el relay. Cada conexión cuesta uno, y el
// tope blando por omisión de un servicio (1024) se acaba con un millar de
// conexiones ociosas: al arrancar se sube al duro, que es el que el operador
// fija (`LimitNOFILE` en la unidad de systemd).

#include <cstddef>

namespace nexo::relay {

// Sube el tope blando al duro; devuelve el tope blando que queda.
std::size_t subir_limite_descriptores();
// El tope blando de ahora.
std::size_t limite_descriptores();

}  // namespace nexo::relay
