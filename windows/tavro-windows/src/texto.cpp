/*
 * Converts between UTF-8 and UTF-16 without ever failing: malformed input becomes U+FFFD and the
 * conversion goes on. Towards UTF-16, leer_utf8 yields one scalar at a time and extender_utf16
 * splits the large ones into surrogate pairs; de_utf16 joins the pairs again. Text with errors
 * therefore does not survive a round trip unchanged.
 */
#include "tavro_windows/texto.hpp"

#include <cstdint>

#include "tavro/unicode.hpp"

namespace tavro::windows {

namespace {
constexpr char32_t REEMPLAZO = 0xFFFD;

// Decodifica un escalar UTF-8 desde `i`; avanza `i`. Devuelve U+FFFD ante
// bytes sueltos, sobrelargos, sustitutos o valores fuera de rango.
char32_t leer_utf8(std::string_view t, std::size_t& i) {
  // The caller guarantees i < t.size(). At least this byte is consumed, so the loop in
  // extender_utf16 always advances.
  const auto b0 = static_cast<std::uint8_t>(t[i++]);
  if (b0 < 0x80) return b0;
  int extra;
  char32_t c, minimo;
  if ((b0 & 0xE0) == 0xC0) { extra = 1; c = b0 & 0x1F; minimo = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; c = b0 & 0x0F; minimo = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; c = b0 & 0x07; minimo = 0x10000; }
  else return REEMPLAZO;
  for (int k = 0; k < extra; ++k) {
    // The offending byte is not consumed and starts the next scalar: E2 82 41 gives U+FFFD and
    // then "A".
    if (i >= t.size() || (static_cast<std::uint8_t>(t[i]) & 0xC0) != 0x80) return REEMPLAZO;
    c = (c << 6) | (static_cast<std::uint8_t>(t[i++]) & 0x3F);
  }
  if (c < minimo || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return REEMPLAZO;
  return c;
}
}  // namespace

std::u16string a_utf16(std::string_view texto) {
  std::u16string salida;
  extender_utf16(salida, texto);
  return salida;
}

void extender_utf16(std::u16string& salida, std::string_view texto) {
  // Enough for the whole result: no sequence yields more UTF-16 units than it has bytes.
  salida.reserve(salida.size() + texto.size());
  for (std::size_t i = 0; i < texto.size();) {
    const char32_t c = leer_utf8(texto, i);
    if (c >= 0x10000) {
      // For U+1F600, v is 0xF600, which gives the pair D83D DE00.
      const char32_t v = c - 0x10000;
      salida.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      salida.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      salida.push_back(static_cast<char16_t>(c));
    }
  }
}

std::string de_utf16(std::u16string_view texto) {
  std::string salida;
  salida.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const char16_t u = texto[i];
    // A high surrogate at the end of the text, or without a low one behind it, falls to the next
    // branch as U+FFFD.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < texto.size() && texto[i + 1] >= 0xDC00 && texto[i + 1] <= 0xDFFF) {
      unicode::anadir_utf8(salida, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (texto[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      unicode::anadir_utf8(salida, REEMPLAZO);
    } else {
      unicode::anadir_utf8(salida, u);
    }
  }
  return salida;
}

}  // namespace tavro::windows
