/*
 * Reads once from a descriptor into the caller's buffer, retrying after a signal interruption and
 * reporting a broken or reset connection as zero bytes.
 */
#include <unistd.h>

#include <cerrno>

#include "windows/sandbox/relevo.hpp"

namespace tavro::sandbox {

Resultado<std::size_t> leer_registro(const windows::Handle& lectura, std::span<std::uint8_t> destino) {
  for (;;) {
    const ssize_t n = ::read(lectura.fd(), destino.data(), destino.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EPIPE || errno == ECONNRESET) return std::size_t{0};
    return Error::de_errno(errno);
  }
}

}  // namespace tavro::sandbox
