/*
 * Turns the same list of variables into the two forms that process creation needs: one sorted
 * UTF-16 block, or separate strings in the order given.
 */
#include "windows/sandbox/entorno.hpp"

#include <algorithm>

#include "tavro/unicode.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::sandbox {

namespace {
std::string mayusculas(const std::string& s) {
  std::string m = s;
  for (char& c : m)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return m;
}
}  // namespace

std::u16string bloque_de_entorno(Variables variables) {
  // For {b=1, A=2} the block is "A=2", NUL, "b=1", NUL, NUL. Names that differ only in case keep
  // their relative order.
  std::stable_sort(variables.begin(), variables.end(),
                   [](const auto& a, const auto& b) { return mayusculas(a.first) < mayusculas(b.first); });
  std::u16string bloque;
  for (const auto& [nombre, valor] : variables) {
    windows::extender_utf16(bloque, nombre + "=" + valor);
    bloque.push_back(u'\0');
  }
  if (bloque.empty()) bloque.push_back(u'\0');
  bloque.push_back(u'\0');
  return bloque;
}

std::vector<std::string> entorno_posix(const Variables& variables) {
  std::vector<std::string> e;
  for (const auto& [nombre, valor] : variables) e.push_back(nombre + "=" + valor);
  return e;
}

}  // namespace tavro::sandbox
