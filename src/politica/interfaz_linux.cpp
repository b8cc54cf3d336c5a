/*
 * Resolves an interface name to its index through if_nametoindex.
 */
#include <net/if.h>

#include <cerrno>
#include <string>

#include "politica/interfaz.hpp"

namespace tavro::politica {

Resultado<std::uint64_t> luid_de_interfaz(std::string_view alias) {
  // The copy supplies the terminating null that a string_view does not guarantee.
  const std::string nombre(alias);
  const unsigned indice = ::if_nametoindex(nombre.c_str());
  // Valid indexes start at 1, so 0 means failure.
  if (indice == 0) return Error::de_errno(errno);
  return std::uint64_t{indice};
}

}  // namespace tavro::politica
