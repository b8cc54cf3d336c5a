#include <windows.h>

#include <algorithm>

#include "consola/salida.hpp"
#include "tavro_windows/errores.hpp"

namespace tavro::consola {

// Windows no tiene la señal: una tubería rota ya es un error de WriteFile.
void preparar_escrituras() {}

namespace detalle {

Hecho escribir_en_salida_estandar(std::string_view texto) {
  // El manejador de cada momento: tras `--panel` es el dispositivo nulo.
  HANDLE h = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // Sin salida estándar (un proceso sin consola) lo escrito se pierde sin error.
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return {};
  while (!texto.empty()) {
    DWORD escritos = 0;
    const DWORD pedir = static_cast<DWORD>(std::min<std::size_t>(texto.size(), 1u << 20));
    if (!::WriteFile(h, texto.data(), pedir, &escritos, nullptr)) return windows::error_win32(::GetLastError());
    if (escritos == 0) return windows::error_win32(ERROR_WRITE_FAULT);
    texto.remove_prefix(escritos);
  }
  return {};
}

bool es_tuberia_cerrada(const Error& error) {
  const auto codigo = error.codigo_de_sistema();
  return codigo == ERROR_BROKEN_PIPE || codigo == ERROR_NO_DATA;
}

}  // namespace detalle

}  // namespace tavro::consola
