#include <windows.h>

#include <cstdio>
#include <string>

#include "registro/panico.hpp"

namespace tavro::registro {

std::string capturar_traza() {
  // Sin símbolos en el propio proceso: direcciones, que se resuelven después
  // con el mapa del ejecutable.
  void* marcos[64];
  const USHORT n = ::RtlCaptureStackBackTrace(0, 64, marcos, nullptr);
  if (n == 0) return "(traza no disponible)";
  std::string s = "traza:";
  char linea[32];
  for (USHORT i = 0; i < n; ++i) {
    std::snprintf(linea, sizeof linea, "\n  %p", marcos[i]);
    s += linea;
  }
  return s;
}

}  // namespace tavro::registro
