#include "descriptores.hpp"

#include <sys/resource.h>

#include <fstream>

namespace nexo::relay {

namespace {
// Un tope duro «infinito» no vale como blando: el núcleo no pasa de nr_open.
rlim_t maximo_del_nucleo() {
  std::ifstream f("/proc/sys/fs/nr_open");
  unsigned long long n = 0;
  if (f >> n && n > 0) return static_cast<rlim_t>(n);
  return 1u << 20;
}
}  // namespace

std::size_t limite_descriptores() {
  rlimit l{};
  if (::getrlimit(RLIMIT_NOFILE, &l) != 0) return 1024;
  if (l.rlim_cur == RLIM_INFINITY) return static_cast<std::size_t>(maximo_del_nucleo());
  return static_cast<std::size_t>(l.rlim_cur);
}

std::size_t subir_limite_descriptores() {
  rlimit l{};
  if (::getrlimit(RLIMIT_NOFILE, &l) == 0 && l.rlim_cur != l.rlim_max) {
    rlimit nuevo = l;
    nuevo.rlim_cur = l.rlim_max == RLIM_INFINITY ? maximo_del_nucleo() : l.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &nuevo) != 0 && l.rlim_max == RLIM_INFINITY) {
      // Sin permiso para tanto: el mayor que el núcleo acepte a este proceso.
      nuevo.rlim_cur = 1u << 20;
      (void)::setrlimit(RLIMIT_NOFILE, &nuevo);
    }
  }
  return limite_descriptores();
}

}  // namespace nexo::relay
