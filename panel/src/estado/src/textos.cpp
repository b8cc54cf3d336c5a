#include "panel/textos.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "tavro/unicode.hpp"

namespace panel {

std::string recortado(std::string_view texto) { return std::string(::tavro::unicode::recortar(texto)); }

std::string minusculas(std::string_view texto) {
  // La raíz de ICU: las minúsculas de Unicode sin las de un idioma (la I
  // turca no se aplica a un nombre de equipo).
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(texto.data(), static_cast<int32_t>(texto.size())));
  u.toLower(icu::Locale::getRoot());
  std::string r;
  u.toUTF8String(r);
  return r;
}

std::string recortado_en_minusculas(std::string_view texto) { return minusculas(::tavro::unicode::recortar(texto)); }

std::string solo_digitos(std::string_view texto) {
  std::string r;
  for (char c : texto)
    if (c >= '0' && c <= '9') r.push_back(c);
  return r;
}

}  // namespace panel
