#pragma once
// Las palabras de la línea de órdenes del proceso, sin la ruta del programa.
// En Windows se parte la línea entera (GetCommandLineW) con las reglas del
// sistema; en Linux son los argumentos tal cual llegan.

#include <string>
#include <string_view>
#include <vector>

namespace tavro::consola {

// Las reglas de Windows: el primer argumento (el programa) acaba en el primer
// blanco fuera de comillas y sus comillas solo agrupan; en los demás, las
// comillas agrupan, las barras antes de una comilla se reducen a la mitad
// (una impar deja una comilla literal) y dentro de comillas «""» es una
// comilla. Los blancos son el espacio y el tabulador. Una línea vacía no da
// ningún argumento.
std::vector<std::u16string> partir_linea_de_ordenes(std::u16string_view linea);

// Los argumentos del proceso tras el programa, como texto UTF-8.
std::vector<std::string> argumentos_del_proceso(int argc, char** argv);

}  // namespace tavro::consola
