#include <cerrno>

#include "api/flujo.hpp"

namespace tavro::api {

// Los códigos de Asio de un socket Unix son los de errno.
Error error_de_asio(const std::error_code& ec) {
  if (ec == asio::error::eof) return Error::de_errno(EPIPE);
  return Error::de_errno(ec.value());
}

}  // namespace tavro::api
