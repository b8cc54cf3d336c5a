/*
 * Reads, writes and truncates the open file with calls that take an explicit position or length,
 * so none depends on where an earlier one left the file offset. Calls interrupted by a signal are
 * repeated; other failures come back as errors.
 */
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "nombres/archivo_hosts.hpp"

namespace tavro::nombres::archivo {

Resultado<std::string> leer_todo(windows::Handle& h) {
  std::string r;
  char buf[65536];
  for (off_t pos = 0;;) {
    const ssize_t n = ::pread(h.fd(), buf, sizeof buf, pos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::de_errno(errno);
    if (n == 0) return r;
    r.append(buf, static_cast<std::size_t>(n));
    pos += n;
  }
}

Hecho escribir_desde(windows::Handle& h, std::uint64_t desde, std::span<const std::uint8_t> bytes) {
  std::size_t hecho = 0;
  while (hecho < bytes.size()) {
    const ssize_t n = ::pwrite(h.fd(), bytes.data() + hecho, bytes.size() - hecho, static_cast<off_t>(desde + hecho));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::de_errno(errno);
    // Zero bytes written with some still pending would repeat this loop forever, so it counts as a
    // failure.
    if (n == 0) return Error::mensaje("la escritura no avanzó", Categoria::otra);
    hecho += static_cast<std::size_t>(n);
  }
  return {};
}

Hecho truncar(windows::Handle& h, std::uint64_t largo) {
  while (::ftruncate(h.fd(), static_cast<off_t>(largo)) != 0)
    if (errno != EINTR) return Error::de_errno(errno);
  return {};
}

}  // namespace tavro::nombres::archivo
