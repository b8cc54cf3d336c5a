/*
 * Reads standard input straight from its descriptor, with no buffering of its own, and tells
 * whether it is a terminal.
 */
#include <unistd.h>

#include <cerrno>

#include "consola/entrada.hpp"

namespace tavro::consola {

namespace {
class Stdin final : public FuenteBytes {
 public:
  Resultado<std::size_t> leer(std::span<std::uint8_t> destino) override {
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, destino.data(), destino.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      // A read interrupted by a signal is retried, not reported.
      if (errno != EINTR) return Error::de_errno(errno);
    }
  }
};
}  // namespace

FuenteBytes& fuente_stdin() {
  static Stdin s;
  return s;
}

bool entrada_es_terminal() { return ::isatty(STDIN_FILENO) == 1; }

}  // namespace tavro::consola
