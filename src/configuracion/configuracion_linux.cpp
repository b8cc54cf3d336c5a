/*
 * Supplies the Linux default paths from one static object, built on the first call.
 */
#include "configuracion/configuracion.hpp"

namespace tavro {

const RutasPorOmision& rutas_por_omision() {
  static const RutasPorOmision r{"/etc/tavro/tavro.conf", "/var/lib/tavro", "/var/log/tavro",
                                 "/run/tavro/tavro.sock", "/etc/hosts"};
  return r;
}

}  // namespace tavro
