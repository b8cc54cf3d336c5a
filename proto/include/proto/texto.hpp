#pragma once
// La unión de partes con que se forman los textos de la gramática. El recorte
// de blancos, las minúsculas y el hexadecimal son los de base
// (tavro/unicode.hpp, tavro/hex.hpp).

#include <string>
#include <string_view>

namespace proto {

// Las partes una tras otra en un solo búfer, sin la cadena de temporales de
// `operator+`; así se forman los mensajes de la gramática.
template <class... Partes>
std::string unir(const Partes&... partes) {
  std::string r;
  ((r += std::string_view(partes)), ...);
  return r;
}

}  // namespace proto
