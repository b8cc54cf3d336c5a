#pragma once
// Las preguntas que se contestan con una línea de la entrada estándar (la
// aprobación de una petición de `invitar`). La pregunta va a la salida de
// errores, que el panel no lee como tramas.

#include <optional>
#include <string>
#include <string_view>

namespace tavro::consola {

// Escribe la pregunta tal cual (sin salto de línea) y lee una línea con su
// salto; nada si la entrada no se puede leer, vacío al final de la entrada.
// Bloquea: quien la llame desde el runtime la corre en un hilo aparte.
std::optional<std::string> preguntar_linea(std::string_view pregunta);

}  // namespace tavro::consola
