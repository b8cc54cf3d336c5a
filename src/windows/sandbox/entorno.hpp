#pragma once
// El entorno del proceso de red, hecho desde cero: solo las variables que se
// le pasan, cada una si tiene un valor que es texto válido.

#include <string>
#include <utility>
#include <vector>

namespace tavro::sandbox {

using Variables = std::vector<std::pair<std::string, std::string>>;

// El bloque de entorno de Windows: "nombre=valor" terminado en NUL, en el
// orden de los nombres en mayúsculas, y un NUL más al final (una lista vacía
// da dos NUL).
std::u16string bloque_de_entorno(Variables variables);

// "nombre=valor" en el orden dado, para execve.
std::vector<std::string> entorno_posix(const Variables& variables);

}  // namespace tavro::sandbox
