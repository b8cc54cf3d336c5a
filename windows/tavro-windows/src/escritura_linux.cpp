/*
 * Provides the Linux file operations used for saving, where a handle is a file descriptor carried
 * in a wider integer. Both moves flush the destination's folder after renaming, so success means
 * the new name is durable as well.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "tavro_windows/escritura.hpp"

namespace tavro::windows::sistema {

std::uint64_t id_de_proceso() { return static_cast<std::uint64_t>(::getpid()); }

Hecho escribir_todo(std::intptr_t handle, std::span<const std::uint8_t> bytes) {
  const int fd = static_cast<int>(handle);
  std::size_t hecho = 0;
  // A write may take only part: if 4 of 10 bytes go out, the next round starts at offset 4 with 6
  // left. Empty input succeeds without writing.
  while (hecho < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + hecho, bytes.size() - hecho);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::de_errno(errno);
    // Without this exit, a write that returns zero would repeat forever.
    if (n == 0) return Error::mensaje("la escritura no avanzó", Categoria::otra);
    hecho += static_cast<std::size_t>(n);
  }
  return {};
}

Hecho volcar(std::intptr_t handle) {
  if (::fsync(static_cast<int>(handle)) != 0) return Error::de_errno(errno);
  return {};
}

namespace {
// Tras un rename, la entrada nueva de la carpeta solo es duradera cuando se
// vuelca la propia carpeta.
Hecho volcar_carpeta(const std::filesystem::path& archivo) {
  auto carpeta = archivo.parent_path();
  // A bare file name has an empty parent, which open would reject.
  if (carpeta.empty()) carpeta = ".";
  const int fd = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Error::de_errno(errno);
  const int r = ::fsync(fd);
  // Saved at once because close may overwrite errno.
  const int e = errno;
  ::close(fd);
  if (r != 0) return Error::de_errno(e);
  return {};
}
}  // namespace

Hecho reemplazar(const std::filesystem::path& origen, const std::filesystem::path& destino) {
  if (::rename(origen.c_str(), destino.c_str()) != 0) return Error::de_errno(errno);
  // An error from here arrives when the rename has already taken effect.
  return volcar_carpeta(destino);
}

Hecho mover_sin_reemplazar(const std::filesystem::path& origen, const std::filesystem::path& destino) {
  // The kernel checks and renames in one step, so an existing destination gives EEXIST with no gap
  // for another process to create it.
  if (::syscall(SYS_renameat2, AT_FDCWD, origen.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) != 0)
    return Error::de_errno(errno);
  return volcar_carpeta(destino);
}

Hecho borrar_archivo(const std::filesystem::path& ruta) {
  // A file that is already gone counts as deleted.
  if (::unlink(ruta.c_str()) != 0 && errno != ENOENT) return Error::de_errno(errno);
  return {};
}

Error acceso_denegado() { return Error::de_errno(EACCES); }

}  // namespace tavro::windows::sistema
