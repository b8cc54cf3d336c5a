/*
 * Converts UTF-8 to UTF-16 while noting the byte where each unit's character starts, and
 * separately re-encodes UTF-8 that fails validation.
 */
#include "texto/utf16.hpp"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <string>

#include "tavro/unicode.hpp"
#include "telar/texto/motor.hpp"

namespace telar::escritura {

TextoUtf16 a_utf16(std::string_view texto, std::size_t base) {
  TextoUtf16 r;
  // No sequence gives more units than it has bytes, so this reservation is enough.
  r.unidades.reserve(texto.size());
  r.byte.reserve(texto.size() + 1);
  for (std::size_t i = 0; i < texto.size();) {
    const std::size_t inicio = i;
    const char32_t c = tavro::unicode::siguiente(texto, i);
    UChar u[2];
    std::size_t n = 0;
    U16_APPEND_UNSAFE(u, n, static_cast<UChar32>(c));
    for (std::size_t k = 0; k < n; ++k) {
      r.unidades.push_back(u[k]);
      // Both halves of a surrogate pair get the same byte: with base 0, "a" and U+1F600 give 0, 1,
      // 1, then the closing 5.
      r.byte.push_back(base + inicio);
    }
  }
  r.byte.push_back(base + texto.size());
  return r;
}

std::string utf8_saneado(std::string_view texto) {
  if (tavro::unicode::utf8_valido(texto)) return std::string(texto);
  std::string r;
  r.reserve(texto.size() + 8);
  for (std::size_t i = 0; i < texto.size();) {
    const char32_t c = tavro::unicode::siguiente(texto, i);
    char b[4];
    std::size_t n = 0;
    U8_APPEND_UNSAFE(b, n, static_cast<UChar32>(c));
    r.append(b, n);
  }
  return r;
}

}  // namespace telar::escritura
