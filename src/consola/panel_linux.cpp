/*
 * Carries out on POSIX descriptors the stream operations the panel mode asks for, turning errno
 * into an error result at each failure.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "consola/panel.hpp"

namespace tavro::consola::detalle {

namespace {
int numero_de(windows::Estandar cual) {
  return cual == windows::Estandar::entrada ? STDIN_FILENO
         : cual == windows::Estandar::salida ? STDOUT_FILENO
                                             : STDERR_FILENO;
}
}  // namespace

// When the numbers differ, dup2 closes what the standard number held and makes it a second
// reference to the same open file. The handle keeps its own descriptor, and the standard one is
// left without close-on-exec.
Hecho fijar_estandar(windows::Estandar cual, const windows::Handle& handle) {
  if (::dup2(handle.fd(), numero_de(cual)) < 0) return Error::de_errno(errno);
  return {};
}

Resultado<windows::Handle> duplicar_salida_estandar() {
  struct stat st {};
  if (::fstat(STDOUT_FILENO, &st) != 0) return Error::de_errno(errno);
  // Starting at 3 keeps the copy away from the standard numbers even if one of them is free.
  windows::Handle copia(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
  if (!copia.valido()) return Error::de_errno(errno);
  return copia;
}

Resultado<windows::Handle> abrir_dispositivo_nulo() {
  windows::Handle nulo(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (!nulo.valido()) return Error::de_errno(errno);
  return nulo;
}

Hecho vaciar_salida_estandar() {
  if (std::fflush(stdout) != 0) return Error::de_errno(errno);
  return {};
}

Resultado<std::size_t> escribir_en(const windows::Handle& handle, std::span<const std::uint8_t> datos) {
  for (;;) {
    // A short write is a success here: the caller must advance by the returned count and call
    // again with the rest.
    const ssize_t n = ::write(handle.fd(), datos.data(), datos.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return Error::de_errno(errno);
  }
}

}  // namespace tavro::consola::detalle
