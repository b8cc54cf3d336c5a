/*
 * Checks names made of lowercase ASCII letters, digits and inner hyphens, and private domains
 * built from such names joined by dots.
 */
#include "proto/nombres.hpp"

namespace proto {

bool nombre_valido(std::string_view texto, std::size_t maximo) {
  if (texto.empty() || texto.size() > maximo) return false;
  if (texto.front() == '-' || texto.back() == '-') return false;
  for (const char c : texto) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

bool dominio_valido(std::string_view texto) {
  if (texto.size() > 253) return false;
  std::string_view resto = texto;
  while (true) {
    const std::size_t punto = resto.find('.');
    // On the last label punto is npos and substr takes the whole rest. Empty labels, as in
    // "a..internal", fail here.
    if (!nombre_valido(resto.substr(0, punto), 63)) return false;
    if (punto == std::string_view::npos) break;
    resto.remove_prefix(punto + 1);
  }
  return texto == "internal" || texto == "home.arpa" || texto.ends_with(".internal") ||
         texto.ends_with(".home.arpa");
}

}  // namespace proto
