/*
 * Reads and writes the open file through the handle's own pointer, which is moved to the wanted
 * position first, while truncation sets the length directly without touching it. Failures come
 * back as Win32 errors.
 */
#include <windows.h>

#include "nombres/archivo_hosts.hpp"
#include "tavro_windows/errores.hpp"
#include "tavro_windows/escritura.hpp"

namespace tavro::nombres::archivo {

namespace {
Hecho mover_a(windows::Handle& h, std::uint64_t posicion) {
  LARGE_INTEGER p{};
  p.QuadPart = static_cast<LONGLONG>(posicion);
  if (!::SetFilePointerEx(h.win(), p, nullptr, FILE_BEGIN)) return windows::error_win32(::GetLastError());
  return {};
}
}  // namespace

Resultado<std::string> leer_todo(windows::Handle& h) {
  // An earlier read or write leaves the pointer further on, and without this the start of the file
  // would be missed.
  TAVRO_COMPROBAR(mover_a(h, 0));
  std::string r;
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h.win(), buf, sizeof buf, &n, nullptr)) return windows::error_win32(::GetLastError());
    // On a file, a successful read of zero bytes means the end.
    if (n == 0) return r;
    r.append(buf, n);
  }
}

Hecho escribir_desde(windows::Handle& h, std::uint64_t desde, std::span<const std::uint8_t> bytes) {
  TAVRO_COMPROBAR(mover_a(h, desde));
  return windows::sistema::escribir_todo(h.valor(), bytes);
}

Hecho truncar(windows::Handle& h, std::uint64_t largo) {
  FILE_END_OF_FILE_INFO fin{};
  fin.EndOfFile.QuadPart = static_cast<LONGLONG>(largo);
  if (!::SetFileInformationByHandle(h.win(), FileEndOfFileInfo, &fin, sizeof fin))
    return windows::error_win32(::GetLastError());
  return {};
}

}  // namespace tavro::nombres::archivo
