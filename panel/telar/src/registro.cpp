/*
 * Sends log lines to a replaceable receiver, or to stderr when there is none.
 */
#include "telar/registro.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace telar {

namespace {
std::mutex cerrojo;
Registrador& destino() {
  static Registrador d;
  return d;
}
}  // namespace

Registrador fijar_registro(Registrador nuevo) {
  std::lock_guard g(cerrojo);
  Registrador viejo = std::move(destino());
  destino() = std::move(nuevo);
  return viejo;
}

void registrar(std::string_view linea) {
  std::lock_guard g(cerrojo);
  if (destino()) {
    // Runs with the mutex held, so the receiver must not call registrar() or fijar_registro(): it
    // would block on itself.
    destino()(linea);
    return;
  }
  std::string l(linea);
  std::fprintf(stderr, "telar: %s\n", l.c_str());
}

}  // namespace telar
