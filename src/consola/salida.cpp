#include "consola/salida.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "consola/estados.hpp"

namespace tavro {

namespace {
std::mutex cerrojo_salida;

[[noreturn]] void fallo_de_escritura(int numero) {
  if (numero == EPIPE) std::_Exit(estados::SALIDA_CERRADA);
  std::fprintf(stderr, "error: no se pudo escribir la salida: %s\n", std::strerror(numero));
  std::_Exit(estados::SALIDA_FALLIDA);
}
}  // namespace

void escribir_salida(std::string_view texto) {
  std::lock_guard cerrojo(cerrojo_salida);
#ifdef SIGPIPE
  // Sin esto una tubería cerrada mataría el proceso con una señal en vez de
  // devolver EPIPE, y el estado 141 no lo decidiría el programa.
  static const bool sin_sigpipe = (std::signal(SIGPIPE, SIG_IGN), true);
  (void)sin_sigpipe;
#endif
  errno = 0;
  if (std::fwrite(texto.data(), 1, texto.size(), stdout) != texto.size() || std::fflush(stdout) != 0)
    fallo_de_escritura(errno != 0 ? errno : EIO);
}

}  // namespace tavro
