/*
 * Turns a Win32 code into an error carrying the system's own message in UTF-8, the number, and a
 * category callers can test.
 */
#include <windows.h>

#include <string>

#include "registro/error_de_windows.hpp"

namespace tavro::registro {

Error error_de_windows(std::uint32_t codigo) {
  wchar_t* texto = nullptr;
  // The system allocates the text and stores its address through the cast pointer, hence the
  // LocalFree below. No arguments are passed, so inserts such as %1 must be left unexpanded.
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
  std::string utf8;
  if (n > 0 && texto != nullptr) {
    // The first call measures and the second fills; `n` excludes the terminator, so none ends up
    // in `utf8`.
    const int largo = ::WideCharToMultiByte(CP_UTF8, 0, texto, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(largo > 0 ? largo : 0));
    if (largo > 0) ::WideCharToMultiByte(CP_UTF8, 0, texto, static_cast<int>(n), utf8.data(), largo, nullptr, nullptr);
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' ')) utf8.pop_back();
  }
  if (texto != nullptr) ::LocalFree(texto);
  if (utf8.empty()) utf8 = "error de Windows";
  Categoria categoria = Categoria::otra;
  if (codigo == ERROR_FILE_NOT_FOUND || codigo == ERROR_PATH_NOT_FOUND) categoria = Categoria::no_encontrado;
  else if (codigo == ERROR_ACCESS_DENIED) categoria = Categoria::permiso_denegado;
  return Error::sistema(utf8 + " (os error " + std::to_string(codigo) + ")", categoria, codigo);
}

}  // namespace tavro::registro
