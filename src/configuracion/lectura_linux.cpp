#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "configuracion/lectura.hpp"
#include "tavro_windows/cuentas.hpp"
#include "tavro_windows/handle.hpp"

namespace tavro {

namespace {

// Root es el único dueño de confianza; el grupo y los demás no deben poder
// escribir. Con una ACL POSIX, los bits del grupo del modo son su máscara,
// que limita toda entrada con nombre: mirarlos basta.
Hecho comprobar_de_administracion(const struct stat& st) {
  if (st.st_uid != 0) return detalle::dueno_ajeno(windows::sid_de_usuario_unix(st.st_uid).texto_o_vacio());
  if (st.st_mode & S_IWOTH) return detalle::escribible_por(std::string(windows::SID_TODOS));
  if (st.st_mode & S_IWGRP) return detalle::escribible_por(windows::sid_de_grupo_unix(st.st_gid).texto_o_vacio());
  return {};
}

}  // namespace

Resultado<std::string> leer_bytes_de_archivo(const std::filesystem::path& ruta, Exigencia exigencia,
                                            std::size_t maximo) {
  // Sin bloquear al abrir: un FIFO en lugar del archivo no deja colgada la orden.
  windows::Handle h(::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!h.valido()) return Error::de_errno(errno);
  struct stat st {};
  if (::fstat(h.fd(), &st) != 0) return Error::de_errno(errno);
  if (!S_ISREG(st.st_mode)) return detalle::no_es_archivo_normal();
  if (exigencia == Exigencia::de_administracion) TAVRO_COMPROBAR(comprobar_de_administracion(st));
  if (static_cast<std::uint64_t>(st.st_size) > maximo) return detalle::demasiado_grande();
  std::string texto;
  char bufer[8192];
  for (;;) {
    const ssize_t n = ::read(h.fd(), bufer, sizeof bufer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::de_errno(errno);
    }
    if (n == 0) break;
    texto.append(bufer, static_cast<std::size_t>(n));
    if (texto.size() > maximo) return detalle::demasiado_grande();
  }
  return texto;
}

}  // namespace tavro
