/*
 * Asks for a secret through the console device itself: writes the question, turns echo off and
 * feeds single-byte reads to leer_linea_secreta. A failure to change the mode or to read is kept
 * in a result instead of being returned at once, so the closing newline and the release of both
 * handles happen on either path.
 */
#include <windows.h>

#include <string>

#include "consola/sin_eco.hpp"

namespace tavro::consola {

namespace {
// GetLastError is read before the message is built, because other system calls could overwrite the
// code.
Error error_win(const char* que) {
  const DWORD e = ::GetLastError();
  return Error::sistema(std::string(que) + " falló (os error " + std::to_string(e) + ")", Categoria::otra, e);
}
}  // namespace

Resultado<Secreto> preguntar_sin_eco(std::string_view texto) {
  // CONIN$/CONOUT$ son la consola aunque la entrada estándar esté redirigida.
  HANDLE entrada = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
  if (entrada == INVALID_HANDLE_VALUE) return error_win("abrir la consola");
  HANDLE salida = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
  if (salida == INVALID_HANDLE_VALUE) {
    ::CloseHandle(entrada);
    return error_win("abrir la consola");
  }
  DWORD escritos = 0;
  ::WriteFile(salida, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr);

  DWORD modo = 0;
  Resultado<Secreto> resultado = Error::mensaje("sin respuesta");
  // Line input makes ReadFile wait for Enter and deliver "\r\n", whose "\r" leer_linea_secreta
  // drops. If GetConsoleMode fails, the || skips SetConsoleMode, since modo would not hold the
  // console's real mode.
  if (!::GetConsoleMode(entrada, &modo) || !::SetConsoleMode(entrada, (modo & ~ENABLE_ECHO_INPUT) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT)) {
    resultado = error_win("SetConsoleMode");
  } else {
    // Con ENABLE_PROCESSED_INPUT un Ctrl-C sigue llegando al manejador del proceso.
    resultado = leer_linea_secreta([entrada]() -> Resultado<std::optional<std::uint8_t>> {
      char b = 0;
      DWORD n = 0;
      if (!::ReadFile(entrada, &b, 1, &n, nullptr)) return error_win("ReadFile");
      if (n == 0) return std::optional<std::uint8_t>{};
      return std::optional<std::uint8_t>(static_cast<std::uint8_t>(b));
    });
    ::SetConsoleMode(entrada, modo);
  }
  ::WriteFile(salida, "\r\n", 2, &escritos, nullptr);
  ::CloseHandle(salida);
  ::CloseHandle(entrada);
  return resultado;
}

}  // namespace tavro::consola
