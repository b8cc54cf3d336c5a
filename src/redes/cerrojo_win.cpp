#include <windows.h>

#include <fmt/format.h>

#include "redes/cerrojo.hpp"
#include "tavro/ruta.hpp"
#include "tavro_windows/errores.hpp"

namespace tavro::redes {

Resultado<CerrojoDeRed> CerrojoDeRed::tomar(const std::filesystem::path& carpeta_de_red) {
  const auto ruta = carpeta_de_red / ARCHIVO_CERROJO;
  const auto contexto = [&] { return fmt::format("no se pudo tomar el cerrojo de {}", texto_de_ruta(ruta)); };
  // El archivo hereda la lista de acceso privada de la carpeta de la red. Se
  // comparte entero: lo que excluye es el bloqueo, no la apertura.
  HANDLE h = ::CreateFileW(ruta.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return windows::error_win32(::GetLastError()).contexto(contexto());
  CerrojoDeRed cerrojo(reinterpret_cast<std::intptr_t>(h));
  OVERLAPPED o{};
  // Sin LOCKFILE_FAIL_IMMEDIATELY espera a que lo suelte quien lo tenga.
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &o))
    return windows::error_win32(::GetLastError()).contexto(contexto());
  return cerrojo;
}

void CerrojoDeRed::soltar() noexcept {
  // Cerrar el handle suelta el bloqueo.
  if (h_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(h_));
  h_ = -1;
}

}  // namespace tavro::redes
