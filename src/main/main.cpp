// Entrada del programa de consola. Por ahora responde a `version`; el resto de
// órdenes llega con el despachador.

#include <cstdio>
#include <string_view>

#include "configuracion/version.hpp"
#include "consola/estados.hpp"
#include "consola/salida.hpp"
#include "tavro/error.hpp"
#include "tavro/sodio.hpp"

int main(int argc, char** argv) {
  using namespace tavro;
  // Lo primero, antes de que haya hilos: sin libsodium no hay firmas, llaves
  // ni aleatorios seguros, así que ninguna orden sigue sin ella.
  if (Hecho sodio = iniciar_sodio(); !sodio) {
    std::fprintf(stderr, "%s\n", informe_de_error(sodio.error()).c_str());
    return estados::FALLO;
  }
  const std::string_view orden = argc > 1 ? argv[1] : "";
  if (orden == "version" || orden == "--version" || orden == "-V") {
    escribir_salida(linea_de_version());
    return estados::EXITO;
  }
  const Error e = orden.empty() ? Error::mensaje("falta la orden")
                                : Error::mensaje("orden desconocida «" + std::string(orden) + "»");
  std::fprintf(stderr, "%s\n", informe_de_error(e).c_str());
  return estados::FALLO;
}
