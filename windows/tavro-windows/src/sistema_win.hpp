#pragma once
// Errores de llamadas Win32 para los motores de este módulo: el código que
// devuelve la llamada (o GetLastError) con su categoría. Un HRESULT de la
// facilidad Win32 se reduce a su código. Son los de tavro_windows/errores.hpp,
// con los nombres que usan estos motores.

#include <windows.h>

#include "tavro/error.hpp"
#include "tavro_windows/errores.hpp"

namespace tavro::windows::win {

inline Categoria categoria_win32(std::uint32_t c) { return categoria_de_win32(c); }

inline Error error_win32(std::uint32_t codigo) {
  return windows::error_win32(desenvolver_hresult(static_cast<std::int32_t>(codigo)));
}

inline Error ultimo_error() { return error_win32(::GetLastError()); }

}  // namespace tavro::windows::win
