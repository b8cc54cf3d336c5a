#include <fcntl.h>

#include <cerrno>
#include <cstdlib>

#include "tavro/unicode.hpp"
#include "tavro_windows/procesos.hpp"

namespace tavro::windows {

std::optional<std::string> leer_variable(const std::string& nombre) {
  const char* valor = std::getenv(nombre.c_str());
  if (valor == nullptr || !unicode::utf8_valido(valor)) return std::nullopt;
  return std::string(valor);
}

Resultado<Handle> duplicar_handle(const Handle& handle, bool heredable) {
  // Por encima de los estándar, para no ocupar por accidente uno que falte.
  Handle copia(::fcntl(handle.fd(), heredable ? F_DUPFD : F_DUPFD_CLOEXEC, 3));
  if (!copia.valido()) return Error::de_errno(errno);
  return copia;
}

}  // namespace tavro::windows
