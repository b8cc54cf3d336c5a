#pragma once
// El texto con que el sistema dice que un archivo no existe, como lo lleva un
// error de archivo de la biblioteca de plataforma (errno en Linux, código de
// Win32 en Windows).

#include <string>

namespace tavro::nombres::pruebas {

std::string texto_no_existe();

}  // namespace tavro::nombres::pruebas
