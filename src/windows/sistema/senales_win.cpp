// En Windows la consola avisa por su manejador de controles, que el sistema
// llama en un hilo propio: Ctrl-C, el cierre de la consola y el apagado.

#include <windows.h>

#include <mutex>

#include "tavro_windows/errores.hpp"
#include "windows/sistema/senales_interno.hpp"

namespace tavro::sistema {

namespace {

BOOL WINAPI manejador(DWORD tipo) {
  switch (tipo) {
    case CTRL_C_EVENT:
      return avisar_evento_de_consola(EventoDeConsola::ctrl_c) ? TRUE : FALSE;
    case CTRL_CLOSE_EVENT:
      return avisar_evento_de_consola(EventoDeConsola::cierre) ? TRUE : FALSE;
    case CTRL_SHUTDOWN_EVENT:
      return avisar_evento_de_consola(EventoDeConsola::apagado) ? TRUE : FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

Resultado<std::shared_ptr<OyentesDeParada::Buzon>> crear_buzon(const kit::Ejecutor& ejecutor) {
  static std::once_flag una_vez;
  static DWORD fallo = 0;
  std::call_once(una_vez, [] {
    if (!::SetConsoleCtrlHandler(manejador, TRUE)) fallo = ::GetLastError();
  });
  if (fallo != 0) return windows::error_win32(fallo);
  return std::make_shared<OyentesDeParada::Buzon>(ejecutor);
}

}  // namespace tavro::sistema
