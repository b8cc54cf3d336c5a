/*
 * Gets the system's message text for an error code, and adapts COM error objects to the plain
 * HRESULT conversion.
 */
#include "win.hpp"

#include <oaidl.h>

#include <string>

namespace tavro::windows {

std::string descripcion_del_sistema(std::int64_t codigo) {
  wchar_t* texto = nullptr;
  // With ALLOCATE_BUFFER the function stores a new buffer's address in texto, hence the cast.
  const DWORD largo = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(codigo), 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
  LocalLocal liberar(texto);
  if (largo == 0 || texto == nullptr) return "error de Windows " + std::to_string(codigo);
  std::string salida = de_ancho(texto, largo);
  // System messages usually end in a line break, which would split the composed error.
  while (!salida.empty() && (salida.back() == '\n' || salida.back() == '\r' || salida.back() == ' '))
    salida.pop_back();
  return salida;
}

Hecho error_de_hresult(IErrorInfo* informacion, std::int32_t hresult) {
  // Consumes the caller's reference, so the pointer must not be used afterwards.
  if (informacion != nullptr) informacion->Release();
  return error_de_hresult(hresult);
}

}  // namespace tavro::windows
