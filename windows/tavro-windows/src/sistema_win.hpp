/*
 * Turns a Win32 code into an Error that carries the system's own message, the number and a
 * category callers can branch on. ultimo_error takes the code from the calling thread and hands it
 * to error_win32, which normalises it, asks Windows for the text and picks the category with
 * categoria_win32. Codes outside that switch still keep their number and text, under
 * Categoria::otra.
 */
#pragma once
// Errores de llamadas Win32 para los motores de este módulo: el código que
// devuelve la llamada (o GetLastError) con su categoría. Un HRESULT de la
// facilidad Win32 se reduce a su código.

#include <windows.h>

#include <fmt/format.h>

#include <string>

#include "tavro/error.hpp"

namespace tavro::windows::win {

inline Categoria categoria_win32(std::uint32_t c) {
  switch (c) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_SERVICE_DOES_NOT_EXIST: return Categoria::no_encontrado;
    case ERROR_ACCESS_DENIED: case ERROR_PRIVILEGE_NOT_HELD: return Categoria::permiso_denegado;
    case ERROR_INVALID_PARAMETER: case ERROR_INVALID_NAME: return Categoria::entrada_invalida;
    case ERROR_TIMEOUT: case WAIT_TIMEOUT: return Categoria::plazo_agotado;
    default: return Categoria::otra;
  }
}

inline Error error_win32(std::uint32_t codigo) {
  // 0x80070005 becomes 5 and so is classed as permiso_denegado; 0x80004005 belongs to another
  // facility and stays whole.
  if ((codigo & 0xFFFF0000u) == 0x80070000u) codigo &= 0xFFFFu;
  wchar_t* texto = nullptr;
  std::string descripcion;
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
  if (n > 0 && texto) {
    // The first call only measures. n leaves out the terminating null, so none ends up inside the
    // string.
    const int largo = ::WideCharToMultiByte(CP_UTF8, 0, texto, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    descripcion.resize(static_cast<std::size_t>(largo));
    ::WideCharToMultiByte(CP_UTF8, 0, texto, static_cast<int>(n), descripcion.data(), largo, nullptr, nullptr);
    // System messages end in a line break, which would split the text before the "(os error N)"
    // suffix.
    while (!descripcion.empty() && (descripcion.back() == '\n' || descripcion.back() == '\r' || descripcion.back() == ' '))
      descripcion.pop_back();
  }
  if (texto) ::LocalFree(texto);
  if (descripcion.empty()) descripcion = fmt::format("error de Windows 0x{:08X}", codigo);
  return Error::sistema(fmt::format("{} (os error {})", descripcion, codigo), categoria_win32(codigo),
                        static_cast<std::int64_t>(codigo));
}

// Call it right after the failed call: another Win32 call in between may overwrite the thread's
// code.
inline Error ultimo_error() { return error_win32(::GetLastError()); }

}  // namespace tavro::windows::win
