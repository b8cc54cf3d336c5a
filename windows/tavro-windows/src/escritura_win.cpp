/*
 * Writes, flushes, moves and deletes files through Win32 and hands failures back as values. The
 * functions share no state and leave the handles they receive open. Failing calls pass their
 * GetLastError code through error_win, which gives missing paths and denied access their own
 * Categoria and leaves the rest as otra.
 */
#include <windows.h>

#include <string>

#include "tavro_windows/escritura.hpp"

namespace tavro::windows::sistema {

namespace {
Error error_win(DWORD e) {
  Categoria c = Categoria::otra;
  if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) c = Categoria::no_encontrado;
  else if (e == ERROR_ACCESS_DENIED) c = Categoria::permiso_denegado;
  return Error::sistema("error de Windows (os error " + std::to_string(e) + ")", c, e);
}
}  // namespace

std::uint64_t id_de_proceso() { return ::GetCurrentProcessId(); }

Hecho escribir_todo(std::intptr_t handle, std::span<const std::uint8_t> bytes) {
  HANDLE h = reinterpret_cast<HANDLE>(handle);
  std::size_t hecho = 0;
  while (hecho < bytes.size()) {
    // WriteFile takes a 32-bit length, so a request stops at 1 GiB: a 2.5 GiB span needs at least
    // three calls.
    const DWORD pedir = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - hecho, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(h, bytes.data() + hecho, pedir, &n, nullptr)) return error_win(::GetLastError());
    // A successful write of zero bytes would otherwise repeat this loop forever.
    if (n == 0) return Error::mensaje("la escritura no avanzó", Categoria::otra);
    hecho += n;
  }
  return {};
}

Hecho volcar(std::intptr_t handle) {
  if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(handle))) return error_win(::GetLastError());
  return {};
}

Hecho reemplazar(const std::filesystem::path& origen, const std::filesystem::path& destino) {
  if (!::MoveFileExW(origen.c_str(), destino.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return error_win(::GetLastError());
  return {};
}

Hecho mover_sin_reemplazar(const std::filesystem::path& origen, const std::filesystem::path& destino) {
  // Without MOVEFILE_REPLACE_EXISTING, an existing destination makes the move fail.
  if (!::MoveFileExW(origen.c_str(), destino.c_str(), MOVEFILE_WRITE_THROUGH)) return error_win(::GetLastError());
  return {};
}

Hecho borrar_archivo(const std::filesystem::path& ruta) {
  if (!::DeleteFileW(ruta.c_str())) {
    const DWORD e = ::GetLastError();
    // A file or folder that is already gone counts as deleted, so repeating the call succeeds.
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) return error_win(e);
  }
  return {};
}

Error acceso_denegado() { return error_win(ERROR_ACCESS_DENIED); }

}  // namespace tavro::windows::sistema
