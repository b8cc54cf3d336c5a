#pragma once
// Una ruta como texto UTF-8, igual en los dos sistemas: así se nombra en los
// mensajes, los registros y las llamadas que piden texto.

#include <filesystem>
#include <string>

namespace tavro {

// En Windows un nombre con UTF-16 mal formado no tiene texto UTF-8: queda
// vacío, que no es el nombre de ningún archivo de Tavro. Nunca lanza.
std::string texto_de_ruta(const std::filesystem::path& ruta);

}  // namespace tavro
