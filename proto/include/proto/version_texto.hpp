#pragma once
// Una versión del programa como texto "X.Y.Z". El registro es el mensaje
// `Version` de los documentos, así que su análisis y su forma escrita van
// aquí como funciones libres.

#include <string>
#include <string_view>

#include "proto/documentos.hpp"
#include "proto/error_argumentos.hpp"

namespace proto {

// Exactamente tres números decimales sin signo de 32 bits separados por ".",
// cada uno con un "+" opcional y sin blancos.
ResultadoArgumentos<Version> analizar_version(std::string_view texto);

// "X.Y.Z".
std::string mostrar_version(const Version& version);

}  // namespace proto
