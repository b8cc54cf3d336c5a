#include "api/flujo.hpp"

#include "tavro_windows/errores.hpp"

namespace tavro::api {

// Los códigos de Asio de un handle de tubería son los de Win32.
Error error_de_asio(const std::error_code& ec) {
  if (ec == asio::error::eof) return windows::error_win32(109);  // ERROR_BROKEN_PIPE
  return windows::error_win32(ec.value());
}

}  // namespace tavro::api
