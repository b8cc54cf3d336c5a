/*
 * Turns Win32 codes and HRESULTs into errors with a category and a message. An HRESULT that wraps
 * a Win32 code is reduced to that code first, so both forms of the same failure are reported
 * alike.
 */
#include "tavro_windows/errores.hpp"

#include <string>

namespace tavro::windows {

Categoria categoria_de_win32(std::uint32_t codigo) {
  // Accepts wrapped codes as well: 0x80070005 is treated as 5, access denied.
  if ((codigo & 0xFFFF0000u) == 0x80070000u) codigo &= 0xFFFFu;
  switch (codigo) {
    case 2:     // ERROR_FILE_NOT_FOUND
    case 3:     // ERROR_PATH_NOT_FOUND
    case 1060:  // ERROR_SERVICE_DOES_NOT_EXIST
    case 1168:  // ERROR_NOT_FOUND
      return Categoria::no_encontrado;
    case 5:     // ERROR_ACCESS_DENIED
    case 1314:  // ERROR_PRIVILEGE_NOT_HELD
      return Categoria::permiso_denegado;
    case 87:    // ERROR_INVALID_PARAMETER
    case 123:   // ERROR_INVALID_NAME
    case 161:   // ERROR_BAD_PATHNAME
      return Categoria::entrada_invalida;
    case 13:    // ERROR_INVALID_DATA
    case 1337:  // ERROR_INVALID_SID
      return Categoria::datos_invalidos;
    case 121:   // ERROR_SEM_TIMEOUT
    case 258:   // WAIT_TIMEOUT
    case 1460:  // ERROR_TIMEOUT
      return Categoria::plazo_agotado;
    default:
      return Categoria::otra;
  }
}

std::int64_t desenvolver_hresult(std::int32_t hresult) {
  const auto sin_signo = static_cast<std::uint32_t>(hresult);
  if ((sin_signo & 0xFFFF0000u) == 0x80070000u) return sin_signo & 0xFFFFu;
  // Other HRESULTs keep their sign, so 0x80004005 stays -2147467259 and cannot be confused with a
  // Win32 code.
  return hresult;
}

Error error_win32(std::int64_t codigo) {
  const auto categoria = categoria_de_win32(static_cast<std::uint32_t>(codigo));
  return Error::sistema(descripcion_del_sistema(codigo) + " (os error " + std::to_string(codigo) + ")",
                        categoria, codigo);
}

Hecho error_de_hresult(std::int32_t hresult) {
  // Only 0 is success; S_FALSE, which is 1, also becomes an error.
  if (hresult == 0) return {};
  return error_win32(desenvolver_hresult(hresult));
}

}  // namespace tavro::windows
