/*
 * Prints text through the platform's write functions and ends the process when standard output
 * fails, so callers of escribir_salida have no write error to handle.
 */
#include "consola/salida.hpp"

#include <cstdlib>
#include <mutex>

#include "consola/estados.hpp"

namespace tavro::consola {

namespace {
std::recursive_mutex cerrojo_salida;
}  // namespace

void escribir_salida(std::string_view texto) {
  std::lock_guard cerrojo(cerrojo_salida);
  auto escrito = detalle::escribir_en_salida_estandar(texto);
  if (escrito.ok()) return;
  // _Exit runs no atexit handlers or static destructors, so no cleanup code can try to print
  // again.
  if (detalle::es_tuberia_cerrada(escrito.error())) std::_Exit(estados::SALIDA_CERRADA);
  escribir_error("error: no se pudo escribir la salida: " + escrito.error().texto() + "\n");
  std::_Exit(estados::SALIDA_FALLIDA);
}

void escribir_error(std::string_view texto) { detalle::escribir_en_errores(texto); }

}  // namespace tavro::consola
