/*
 * Routes a notice to its callback, or to stderr with an explicit length because a string_view
 * needs no terminator.
 */
#include "comun/avisar.hpp"

#include <cstdio>

namespace nexo {

void avisar(const Avisos& avisos, std::string_view texto) {
  if (avisos) return avisos(texto);
  std::fprintf(stderr, "nexo: %.*s\n", static_cast<int>(texto.size()), texto.data());
}

}  // namespace nexo
