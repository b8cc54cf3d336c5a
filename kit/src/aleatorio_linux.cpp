#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "kit/splitmix.hpp"

namespace kit {

std::uint64_t aleatorio_del_sistema() {
  std::uint64_t v = 0;
  auto* p = reinterpret_cast<unsigned char*>(&v);
  std::size_t hecho = 0;
  while (hecho < sizeof v) {
    const ssize_t n = ::getrandom(p + hecho, sizeof v - hecho, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::abort();  // sin generador del sistema no hay nada seguro que hacer
    }
    hecho += static_cast<std::size_t>(n);
  }
  return v;
}

}  // namespace kit
