#include <windows.h>

#include "registro/anexo.hpp"
#include "tavro_windows/errores.hpp"

namespace tavro::registro {

Resultado<std::uint64_t> ArchivoAnexo::tamano() const {
  LARGE_INTEGER t{};
  if (!::GetFileSizeEx(static_cast<HANDLE>(manejador_.win()), &t)) return windows::error_win32(::GetLastError());
  return static_cast<std::uint64_t>(t.QuadPart);
}

Hecho ArchivoAnexo::escribir_todo(std::string_view datos) {
  while (!datos.empty()) {
    const DWORD pedir = datos.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(datos.size());
    DWORD escritos = 0;
    if (!::WriteFile(static_cast<HANDLE>(manejador_.win()), datos.data(), pedir, &escritos, nullptr)) {
      const DWORD e = ::GetLastError();
      if (e == ERROR_OPERATION_ABORTED) continue;
      return windows::error_win32(e);
    }
    if (escritos == 0) return Error::mensaje("failed to write whole buffer", Categoria::otra);
    datos.remove_prefix(escritos);
  }
  return {};
}

Resultado<bool> colocar_sin_sustituir(const std::filesystem::path& temporal, const std::filesystem::path& ruta) {
  // Sin MOVEFILE_REPLACE_EXISTING el movimiento falla si el nombre ya existe.
  // En la misma carpeta conserva el descriptor privado del temporal.
  if (::MoveFileExW(temporal.c_str(), ruta.c_str(), 0)) return true;
  const DWORD e = ::GetLastError();
  ::DeleteFileW(temporal.c_str());
  if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) return false;
  return windows::error_win32(e);
}

void escribir_error_estandar(std::string_view texto) {
  // El manejador de cada momento: el del panel, si la entrada lo cambió.
  HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  while (!texto.empty()) {
    DWORD escritos = 0;
    if (!::WriteFile(h, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr) || escritos == 0) return;
    texto.remove_prefix(escritos);
  }
}

}  // namespace tavro::registro
