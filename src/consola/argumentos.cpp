/*
 * Splits a UTF-16 command line in one pass, with different rules for the program name and for the
 * rest. Blanks end an argument only outside quotes.
 */
#include "consola/argumentos.hpp"

namespace tavro::consola {

namespace {
constexpr char16_t COMILLA = u'"';
constexpr char16_t BARRA = u'\\';
bool blanco(char16_t c) { return c == u' ' || c == u'\t'; }
}  // namespace

std::vector<std::u16string> partir_linea_de_ordenes(std::u16string_view linea) {
  std::vector<std::u16string> r;
  if (linea.empty()) return r;
  std::size_t i = 0;
  // El programa: sin escapes, las comillas solo abren y cierran.
  std::u16string programa;
  bool entre = false;
  for (; i < linea.size(); ++i) {
    const char16_t c = linea[i];
    if (c == COMILLA) entre = !entre;
    else if (blanco(c) && !entre) break;
    else programa.push_back(c);
  }
  r.push_back(std::move(programa));
  while (i < linea.size() && blanco(linea[i])) ++i;

  std::u16string actual;
  std::size_t barras = 0;
  bool hubo_comillas = false;
  entre = false;
  for (; i < linea.size(); ++i) {
    const char16_t c = linea[i];
    if (c == BARRA) {
      // Backslashes are only counted here, because their meaning depends on what follows: before a
      // quote they halve, and before anything else they are all kept. Three and a quote give one
      // backslash and a literal quote.
      ++barras;
    } else if (c == COMILLA) {
      actual.append(barras / 2, BARRA);
      if (barras % 2 == 1) {
        actual.push_back(COMILLA);
      } else if (entre && i + 1 < linea.size() && linea[i + 1] == COMILLA) {
        actual.push_back(COMILLA);
        ++i;
      } else {
        entre = !entre;
      }
      barras = 0;
    } else if (blanco(c) && !entre) {
      actual.append(barras, BARRA);
      barras = 0;
      if (!actual.empty() || hubo_comillas) r.push_back(std::move(actual));
      actual.clear();
      hubo_comillas = false;
    } else {
      actual.append(barras, BARRA);
      barras = 0;
      actual.push_back(c);
    }
    // Remembers that the argument had quotes, so «""» yields an empty argument while plain blanks
    // yield none.
    hubo_comillas = hubo_comillas || entre;
  }
  actual.append(barras, BARRA);
  if (!actual.empty() || hubo_comillas) r.push_back(std::move(actual));
  return r;
}

}  // namespace tavro::consola
