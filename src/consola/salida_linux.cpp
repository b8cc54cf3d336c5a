#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "consola/salida.hpp"

namespace tavro::consola {

void preparar_escrituras() {
  static const bool sin_sigpipe = (std::signal(SIGPIPE, SIG_IGN), true);
  (void)sin_sigpipe;
}

namespace detalle {

Hecho escribir_en_salida_estandar(std::string_view texto) {
  // Sin esto una tubería cerrada mataría el proceso con una señal en vez de
  // devolver EPIPE, y el estado 141 no lo decidiría el programa.
  preparar_escrituras();
  while (!texto.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, texto.data(), texto.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::de_errno(errno);
    if (n == 0) return Error::de_errno(EIO);
    texto.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

void escribir_en_errores(std::string_view texto) {
  while (!texto.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, texto.data(), texto.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    texto.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool es_tuberia_cerrada(const Error& error) { return error.codigo_de_sistema() == EPIPE; }

}  // namespace detalle

}  // namespace tavro::consola
