#include "registro/campos.hpp"

namespace tavro::registro {

std::string depurar_texto(std::string_view texto) {
  std::string s;
  s.reserve(texto.size() + 2);
  s += '"';
  for (char c : texto) {
    switch (c) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      case '\t': s += "\\t"; break;
      case '\0': s += "\\0"; break;
      default: {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) s += fmt::format("\\u{{{:x}}}", b);
        else s += c;
      }
    }
  }
  s += '"';
  return s;
}

void componer_mensaje(std::string& destino, std::string_view mensaje, std::span<const Campo> campos) {
  destino += mensaje;
  for (const Campo& c : campos) {
    destino += ' ';
    destino += c.nombre;
    destino += '=';
    destino += c.valor;
  }
}

}  // namespace tavro::registro
