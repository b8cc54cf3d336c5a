#include <windows.h>

#include "tavro_windows/errores.hpp"
#include "windows/sandbox/relevo.hpp"

namespace tavro::sandbox {

Resultado<std::size_t> leer_registro(const windows::Handle& lectura, std::span<std::uint8_t> destino) {
  DWORD leidos = 0;
  if (::ReadFile(static_cast<HANDLE>(lectura.win()), destino.data(), static_cast<DWORD>(destino.size()), &leidos,
                 nullptr))
    return static_cast<std::size_t>(leidos);
  const DWORD e = ::GetLastError();
  // El otro extremo se cerró: el proceso de red y lo que arrancó terminaron.
  if (e == ERROR_BROKEN_PIPE) return std::size_t{0};
  return windows::error_win32(e);
}

}  // namespace tavro::sandbox
