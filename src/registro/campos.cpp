#include "registro/campos.hpp"

#include <cstdint>

#include "tavro/unicode.hpp"

namespace tavro::registro {

std::string depurar_texto(std::string_view texto) {
  std::string s;
  s.reserve(texto.size() + 2);
  s += '"';
  for (std::size_t i = 0; i < texto.size();) {
    // Por escalares, no por bytes: un C1 (U+009B, el CSI de ocho bits) va en
    // dos bytes y un terminal también le obedece. Lo que no es UTF-8 sale
    // como U+FFFD: ningún byte suelto llega a la línea.
    const char32_t c = unicode::siguiente(texto, i);
    switch (c) {
      case U'"': s += "\\\""; break;
      case U'\\': s += "\\\\"; break;
      case U'\n': s += "\\n"; break;
      case U'\r': s += "\\r"; break;
      case U'\t': s += "\\t"; break;
      case U'\0': s += "\\0"; break;
      default:
        if (unicode::es_control(c)) s += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        else unicode::anadir_utf8(s, c);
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
