#include <windows.h>

#include <algorithm>

#include "consola/salida.hpp"
#include "tavro_windows/errores.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::consola {

// Windows no tiene la señal: una tubería rota ya es un error de WriteFile.
void preparar_escrituras() {}

namespace detalle {

namespace {

// Una consola recibe UTF-16 con WriteConsoleW: los bytes UTF-8 con WriteFile
// saldrían mal en cualquier página de códigos que no sea la 65001. A una
// tubería o a un archivo van los bytes tal cual.
Hecho escribir_en(HANDLE h, std::string_view texto) {
  // Sin ese manejador (un proceso sin consola) lo escrito se pierde sin error.
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return {};
  DWORD modo = 0;
  if (::GetFileType(h) == FILE_TYPE_CHAR && ::GetConsoleMode(h, &modo)) {
    const std::u16string ancho = windows::a_utf16(texto);
    std::u16string_view resto = ancho;
    while (!resto.empty()) {
      DWORD escritos = 0;
      const DWORD pedir = static_cast<DWORD>(std::min<std::size_t>(resto.size(), 8192));
      if (!::WriteConsoleW(h, resto.data(), pedir, &escritos, nullptr)) return windows::error_win32(::GetLastError());
      if (escritos == 0) return windows::error_win32(ERROR_WRITE_FAULT);
      resto.remove_prefix(escritos);
    }
    return {};
  }
  while (!texto.empty()) {
    DWORD escritos = 0;
    const DWORD pedir = static_cast<DWORD>(std::min<std::size_t>(texto.size(), 1u << 20));
    if (!::WriteFile(h, texto.data(), pedir, &escritos, nullptr)) return windows::error_win32(::GetLastError());
    if (escritos == 0) return windows::error_win32(ERROR_WRITE_FAULT);
    texto.remove_prefix(escritos);
  }
  return {};
}

}  // namespace

// El manejador de cada momento: tras `--panel` la salida es el dispositivo nulo.
Hecho escribir_en_salida_estandar(std::string_view texto) { return escribir_en(::GetStdHandle(STD_OUTPUT_HANDLE), texto); }

void escribir_en_errores(std::string_view texto) { (void)escribir_en(::GetStdHandle(STD_ERROR_HANDLE), texto); }

bool es_tuberia_cerrada(const Error& error) {
  const auto codigo = error.codigo_de_sistema();
  return codigo == ERROR_BROKEN_PIPE || codigo == ERROR_NO_DATA;
}

}  // namespace detalle

}  // namespace tavro::consola
