#pragma once
// Cómo se guarda cada texto que se escribe en el panel: recortado; recortado
// y en minúsculas (nombres, dominios, llaves); o solo con sus dígitos
// (cantidades y días).

#include <string>
#include <string_view>

namespace panel {

// Sin los blancos Unicode de los dos extremos.
std::string recortado(std::string_view texto);
// Minúsculas de Unicode, sin reglas de ningún idioma.
std::string minusculas(std::string_view texto);
std::string recortado_en_minusculas(std::string_view texto);
// Solo los caracteres 0 a 9, en su orden.
std::string solo_digitos(std::string_view texto);

}  // namespace panel
