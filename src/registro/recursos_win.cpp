/*
 * Asks Windows for the process's working set and its handle count; the first call that fails ends
 * the query with its error.
 */
#include <windows.h>
#include <psapi.h>

#include "tavro_windows/errores.hpp"
#include "registro/recursos.hpp"

namespace tavro::registro {

Resultado<Recursos> consultar_recursos() {
  PROCESS_MEMORY_COUNTERS contadores{};
  contadores.cb = sizeof contadores;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &contadores, sizeof contadores))
    return windows::error_win32(::GetLastError());
  DWORD manejadores = 0;
  if (!::GetProcessHandleCount(::GetCurrentProcess(), &manejadores)) return windows::error_win32(::GetLastError());
  // WorkingSetSize is in bytes; the division truncates, so 2047 bytes gives 1.
  return Recursos{static_cast<std::uint64_t>(contadores.WorkingSetSize) / 1024, manejadores};
}

}  // namespace tavro::registro
