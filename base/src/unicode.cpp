/*
 * Decodes, encodes, validates and splits UTF-8 text held as bytes. Trimming, word splitting and
 * counting all advance through siguiente, which tolerates bad input, while utf8_valido is a
 * separate strict check by byte ranges. Trimmed text and words are views into the caller's buffer,
 * which must outlive them.
 */
#include "tavro/unicode.hpp"

namespace tavro::unicode {

bool es_blanco(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {
constexpr char32_t MAL = 0xFFFD;
}

// Needs i < t.size(). Good input advances i past the whole sequence; bad input yields U+FFFD and
// advances one byte, so loops always finish and decoding resumes at the next byte. For C3 B1, c
// starts as 3 and becomes (3 << 6) | 0x31 = 0xF1.
char32_t siguiente(std::string_view t, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(t[i]);
  if (b0 < 0x80) { ++i; return b0; }
  std::size_t extra;
  char32_t c, minimo;
  if ((b0 & 0xE0) == 0xC0) { extra = 1; c = b0 & 0x1F; minimo = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; c = b0 & 0x0F; minimo = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; c = b0 & 0x07; minimo = 0x10000; }
  else { ++i; return MAL; }
  if (i + extra >= t.size()) { ++i; return MAL; }
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(t[i + k]);
    if ((b & 0xC0) != 0x80) { ++i; return MAL; }
    c = (c << 6) | (b & 0x3F);
  }
  // minimo rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes require.
  if (c < minimo || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) { ++i; return MAL; }
  i += extra + 1;
  return c;
}

void anadir_utf8(std::string& s, char32_t c) {
  // Replacing first keeps the output valid for whatever value arrives.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = MAL;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string_view recortar(std::string_view t) {
  std::size_t inicio = 0;
  while (inicio < t.size()) {
    std::size_t j = inicio;
    if (!es_blanco(siguiente(t, j))) break;
    inicio = j;
  }
  // Del final hacia atrás: se busca el último escalar que no es blanco.
  std::size_t fin = inicio;
  // Inner blanks do not move fin: for " a b " inicio is 1 and fin ends at 4, giving "a b".
  for (std::size_t i = inicio; i < t.size();) {
    const bool blanco = es_blanco(siguiente(t, i));
    if (!blanco) fin = i;
  }
  return t.substr(inicio, fin - inicio);
}

std::vector<std::string_view> palabras(std::string_view t) {
  std::vector<std::string_view> r;
  std::size_t inicio = 0;
  for (std::size_t i = 0; i < t.size();) {
    const std::size_t antes = i;
    if (es_blanco(siguiente(t, i))) {
      // Consecutive blanks leave antes equal to inicio, so no empty word is added.
      if (antes > inicio) r.push_back(t.substr(inicio, antes - inicio));
      inicio = i;
    }
  }
  if (t.size() > inicio) r.push_back(t.substr(inicio));
  return r;
}

std::string minusculas_ascii(std::string_view t) {
  std::string r(t);
  for (auto& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool utf8_valido(std::string_view t) {
  // Por rangos de bytes: es el camino caliente del códec del protocolo.
  const auto* p = reinterpret_cast<const unsigned char*>(t.data());
  const auto* fin = p + t.size();
  while (p < fin) {
    const unsigned char b = *p;
    if (b < 0x80) {
      ++p;
      continue;
    }
    std::size_t largo;
    unsigned char min2 = 0x80, max2 = 0xbf;  // rango del segundo byte
    // C0 and C1 are left out because they could only start overlong forms.
    if (b >= 0xc2 && b <= 0xdf) {
      largo = 2;
    } else if (b >= 0xe0 && b <= 0xef) {
      largo = 3;
      if (b == 0xe0) min2 = 0xa0;  // formas demasiado largas
      if (b == 0xed) max2 = 0x9f;  // sustitutos UTF-16
    } else if (b >= 0xf0 && b <= 0xf4) {
      largo = 4;
      if (b == 0xf0) min2 = 0x90;  // formas demasiado largas
      if (b == 0xf4) max2 = 0x8f;  // por encima de U+10FFFF
    } else {
      return false;
    }
    // Must come before p[1] is read, or a cut sequence would be read past the end.
    if (static_cast<std::size_t>(fin - p) < largo) return false;
    if (p[1] < min2 || p[1] > max2) return false;
    for (std::size_t i = 2; i < largo; ++i)
      if ((p[i] & 0xc0) != 0x80) return false;
    p += largo;
  }
  return true;
}

// Each undecodable byte counts as one.
std::size_t escalares(std::string_view t) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < t.size(); ++n) siguiente(t, i);
  return n;
}

}  // namespace tavro::unicode
