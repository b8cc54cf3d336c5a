#pragma once
// Nombres de equipos, redes, recursos y etiquetas, y el dominio de una red.

#include <cstddef>
#include <string_view>

namespace proto {

// De 1 a `maximo` bytes de a-z, 0-9 o '-', sin '-' al principio ni al final.
// Equipos, redes y recursos usan 63; las etiquetas, 32.
bool nombre_valido(std::string_view texto, std::size_t maximo);

// Un dominio privado: «internal», «home.arpa» o un subdominio de ellos; a lo
// sumo 253 bytes, etiquetas de 1 a 63 bytes como las de `nombre_valido`. Una
// etiqueta vacía (dos puntos seguidos, un punto en un extremo) lo invalida.
bool dominio_valido(std::string_view texto);

}  // namespace proto
