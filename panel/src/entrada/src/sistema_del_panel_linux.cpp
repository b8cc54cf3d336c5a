/*
 * Linux side of start-up: fixed default paths, the arguments, path resolution, the executable's
 * own path and whole-file reading. Failures come back as values (an empty optional, an Error or a
 * Lectura of type Fallo), so the caller decides what to do.
 */
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "panel/sistema_del_panel.hpp"
#include "tavro/unicode.hpp"

namespace panel::arranque {

const char* configuracion_por_omision() { return "/etc/tavro/tavro.conf"; }
const char* tuberia_por_omision() { return "/run/tavro/tavro.sock"; }
const char* nombre_del_programa() { return "tavro"; }
char separador() { return '/'; }

std::optional<std::vector<std::string>> argumentos(int argc, char** argv) {
  std::vector<std::string> r;
  for (int i = 1; i < argc; ++i) {
    r.emplace_back(argv[i]);
    // One bad argument discards the whole list.
    if (!::tavro::unicode::utf8_valido(r.back())) return std::nullopt;
  }
  return r;
}

::tavro::Resultado<std::string> resolver(const std::string& ruta) {
  // With a null buffer realpath allocates the result, which is freed below once copied; a path
  // that doesn't exist fails here.
  char* r = ::realpath(ruta.c_str(), nullptr);
  if (!r) return ::tavro::Error::de_errno(errno);
  std::string s(r);
  std::free(r);
  return s;
}

std::optional<std::string> ruta_del_ejecutable() {
  std::string b(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", b.data(), b.size());
  // readlink cuts a long path without warning, so a full buffer counts as failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= b.size()) return std::nullopt;
  b.resize(static_cast<std::size_t>(n));
  return b;
}

Lectura leer_archivo(const std::string& ruta) {
  const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {Lectura::Tipo::NoExiste, {}, {}};
    return {Lectura::Tipo::Fallo, {}, std::strerror(errno)};
  }
  Lectura l;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Replacing l drops the bytes read so far.
      l = {Lectura::Tipo::Fallo, {}, std::strerror(errno)};
      break;
    }
    l.datos.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return l;
}

}  // namespace panel::arranque
