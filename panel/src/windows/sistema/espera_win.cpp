/*
 * Blocks until a process ends, closes it and sends its exit code, or an error category, to the
 * reader.
 */
#include <windows.h>

#include "tavro_windows/errores.hpp"
#include "windows/sistema/sistema.hpp"

namespace panel::sistema {

void esperar_salida(::tavro::windows::Handle proceso, EscritorDeSalida escritor) {
  ::WaitForSingleObject(proceso.win(), INFINITE);
  DWORD codigo = 0;
  const BOOL ok = ::GetExitCodeProcess(proceso.win(), &codigo);
  // Read before cerrar, whose own system calls could overwrite the last error.
  const DWORD e = ::GetLastError();
  proceso.cerrar();
  if (!ok) {
    (void)escritor.enviar_ya(ValorDeSalida(::tavro::windows::error_win32(e).categoria()));
    return;
  }
  (void)escritor.enviar_ya(ValorDeSalida(static_cast<std::uint32_t>(codigo)));
}

}  // namespace panel::sistema
