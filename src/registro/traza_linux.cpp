/*
 * Captures up to 64 stack frames as text, one per line.
 */
#include <execinfo.h>

#include <cstdlib>
#include <string>

#include "registro/panico.hpp"

namespace tavro::registro {

std::string capturar_traza() {
  void* marcos[64];
  const int n = ::backtrace(marcos, 64);
  char** simbolos = ::backtrace_symbols(marcos, n);
  if (simbolos == nullptr) return "(traza no disponible)";
  std::string s = "traza:";
  for (int i = 0; i < n; ++i) {
    s += "\n  ";
    s += simbolos[i];
  }
  // The strings live in the same block as the array, so one free releases both.
  std::free(simbolos);
  return s;
}

}  // namespace tavro::registro
