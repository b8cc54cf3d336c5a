#pragma once
// Utilidades de texto de la gramática: unión de partes, recorte de blancos
// Unicode, minúsculas ASCII y hexadecimal.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace proto {

// El texto sin blancos Unicode (propiedad White_Space) a los dos lados: no solo
// los ASCII, también el espacio duro, los de U+2000 a U+200A, U+3000… que se
// cuelan al copiar y pegar.
std::string_view recortar(std::string_view texto);

// Las partes una tras otra en un solo búfer, sin la cadena de temporales de
// `operator+`; así se forman los mensajes de la gramática.
template <class... Partes>
std::string unir(const Partes&... partes) {
  std::string r;
  ((r += std::string_view(partes)), ...);
  return r;
}

// Las letras ASCII en minúscula; los demás bytes, sin tocar.
std::string minusculas_ascii(std::string_view texto);

// Dos dígitos hexadecimales en minúscula por byte, sin separador.
std::string a_hex(std::span<const std::uint8_t> bytes);
std::string a_hex(std::string_view bytes);

}  // namespace proto
