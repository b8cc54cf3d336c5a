#pragma once
// Escritura de texto para personas en la salida estándar.

#include <string_view>

namespace tavro {

// Escribe y vacía la salida estándar. No devuelve error: si la tubería está
// cerrada termina el proceso con 141 sin decir nada; ante otro fallo lo dice
// en la salida de errores y termina con 74.
void escribir_salida(std::string_view texto);

}  // namespace tavro
