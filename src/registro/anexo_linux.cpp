/*
 * Appends text to an open descriptor until every byte is out, reads the file's size from that same
 * descriptor, and gives a finished temporary its final name through a hard link.
 */
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "registro/anexo.hpp"

namespace tavro::registro {

Resultado<std::uint64_t> ArchivoAnexo::tamano() const {
  struct stat st {};
  if (::fstat(manejador_.fd(), &st) != 0) return Error::de_errno(errno);
  return static_cast<std::uint64_t>(st.st_size);
}

Hecho ArchivoAnexo::escribir_todo(std::string_view datos) {
  while (!datos.empty()) {
    const ssize_t n = ::write(manejador_.fd(), datos.data(), datos.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::de_errno(errno);
    }
    // A zero return would leave `datos` as it was and the loop would never end, so it becomes an
    // error.
    if (n == 0) return Error::mensaje("failed to write whole buffer", Categoria::otra);
    datos.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Resultado<bool> colocar_sin_sustituir(const std::filesystem::path& temporal, const std::filesystem::path& ruta) {
  // link() nunca sustituye un nombre que ya existe (ni un enlace colgante).
  const int r = ::link(temporal.c_str(), ruta.c_str());
  // Saved before unlink(), which may overwrite errno; the EEXIST test below needs the code left by
  // link().
  const int e = errno;
  ::unlink(temporal.c_str());
  if (r == 0) return true;
  if (e == EEXIST) return false;
  return Error::de_errno(e);
}

void escribir_error_estandar(std::string_view texto) {
  while (!texto.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, texto.data(), texto.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    texto.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace tavro::registro
