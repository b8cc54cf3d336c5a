#include <unistd.h>

#include <climits>

#include "ordenes/opciones.hpp"

namespace tavro::ordenes {

// El nombre del anfitrión; vacío si el sistema no lo da.
std::string nombre_del_ordenador() {
  char nombre[HOST_NAME_MAX + 1] = {};
  if (::gethostname(nombre, sizeof nombre - 1) != 0) return {};
  return nombre;
}

}  // namespace tavro::ordenes
