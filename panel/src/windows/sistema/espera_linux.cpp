/*
 * Blocks its thread until the process behind a pidfd ends, then sends its exit code, or the wait's
 * error, through the channel. Death by signal 9 gives 137.
 */
#include <sys/wait.h>

#include <cerrno>

#include "windows/sistema/sistema.hpp"

namespace panel::sistema {

void esperar_salida(::tavro::windows::Handle proceso, EscritorDeSalida escritor) {
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(proceso.fd()), &info, WEXITED);
  } while (r != 0 && errno == EINTR);
  // Kept before cerrar, because closing the descriptor can change errno.
  const int error = errno;
  proceso.cerrar();
  if (r != 0) {
    (void)escritor.enviar_ya(ValorDeSalida(::tavro::Error::de_errno(error).categoria()));
    return;
  }
  // Muerto por una señal: como un intérprete de órdenes, 128 más la señal.
  const std::uint32_t codigo = info.si_code == CLD_EXITED ? static_cast<std::uint32_t>(info.si_status)
                                                           : 128u + static_cast<std::uint32_t>(info.si_status);
  (void)escritor.enviar_ya(ValorDeSalida(codigo));
}

}  // namespace panel::sistema
