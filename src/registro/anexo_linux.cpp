#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "registro/anexo.hpp"

namespace tavro::registro {

Resultado<ArchivoAnexo> ArchivoAnexo::abrir(const std::filesystem::path& ruta) {
  // O_NOFOLLOW: un enlace en lugar del archivo da ELOOP y no se sigue.
  // O_NONBLOCK: una FIFO puesta en su lugar no nos deja colgados al abrir.
  const int fd = ::open(ruta.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) {
    const int e = errno;
    if (e == ELOOP) return Error::mensaje(ruta.string() + " es un enlace", Categoria::entrada_invalida);
    return Error::de_errno(e);
  }
  ArchivoAnexo archivo(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Error::de_errno(errno);
  if (!S_ISREG(st.st_mode)) return Error::mensaje(ruta.string() + " no es un archivo normal", Categoria::entrada_invalida);
  const int banderas = ::fcntl(fd, F_GETFL);
  if (banderas < 0 || ::fcntl(fd, F_SETFL, banderas & ~O_NONBLOCK) != 0) return Error::de_errno(errno);
  return archivo;
}

Resultado<bool> ArchivoAnexo::crear_con(const std::filesystem::path& ruta, std::string_view contenido) {
  // Un temporal en la misma carpeta (mkstemp lo crea con 0600) que se enlaza
  // con el nombre final: link() no sustituye nunca un archivo que ya existe.
  std::string plantilla = (ruta.parent_path() / ".tavro-nuevo-XXXXXX").string();
  const int fd = ::mkstemp(plantilla.data());
  if (fd < 0) return Error::de_errno(errno);
  const std::filesystem::path temporal = plantilla;
  Hecho escrito = ArchivoAnexo(fd).escribir_todo(contenido);
  if (!escrito) {
    ::unlink(temporal.c_str());
    return std::move(escrito).error();
  }
  const int r = ::link(temporal.c_str(), ruta.c_str());
  const int e = errno;
  ::unlink(temporal.c_str());
  if (r == 0) return true;
  if (e == EEXIST) return false;
  return Error::de_errno(e);
}

Resultado<std::uint64_t> ArchivoAnexo::tamano() const {
  struct stat st {};
  if (::fstat(static_cast<int>(manejador_), &st) != 0) return Error::de_errno(errno);
  return static_cast<std::uint64_t>(st.st_size);
}

Hecho ArchivoAnexo::escribir_todo(std::string_view datos) {
  while (!datos.empty()) {
    const ssize_t n = ::write(static_cast<int>(manejador_), datos.data(), datos.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::de_errno(errno);
    }
    if (n == 0) return Error::mensaje("failed to write whole buffer", Categoria::otra);
    datos.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

void ArchivoAnexo::cerrar() noexcept {
  if (manejador_ != invalido) ::close(static_cast<int>(manejador_));
  manejador_ = invalido;
}

Hecho crear_carpetas_privadas(const std::filesystem::path& carpeta) {
  // De la carpeta hacia arriba hasta la primera que existe; luego se crean de
  // fuera hacia dentro con 0700. Otro proceso puede crearlas a la vez.
  std::vector<std::filesystem::path> faltan;
  for (std::filesystem::path p = carpeta; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) break;
    if (errno != ENOENT) return Error::de_errno(errno);
    faltan.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = faltan.rbegin(); it != faltan.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) == 0) continue;
    const int e = errno;
    struct stat st {};
    if (e == EEXIST && ::stat(it->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return Error::de_errno(e);
  }
  return {};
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
