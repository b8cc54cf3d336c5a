/*
 * Removes the firewall rule and then the AppContainer profile of the network process. Both names
 * derive from the LocalService SID, S-1-5-19, so nothing has to be stored to find them again.
 * olvidar wraps a failure of limpiar with context and writes a notice when it succeeds.
 */
#include <fmt/format.h>

#include "consola/salida.hpp"
#include "servicio/cuerpo.hpp"
#include "servicio/perfil_del_contenedor.hpp"
#include "tavro_windows/cuentas.hpp"
#include "tavro_windows/regla_cortafuegos.hpp"
#include "windows/sandbox/contenedor.hpp"

namespace tavro::servicio {

namespace {

Hecho limpiar() {
  TAVRO_PROBAR(const auto sid, windows::Sid::de_texto("S-1-5-19"));
  TAVRO_PROBAR(const auto contenedor, sandbox::nombre_del_contenedor(sid));
  TAVRO_COMPROBAR(windows::hilo_cortafuegos_quitar(windows::almacen_de_reglas_del_sistema(),
                                                   sandbox::nombre_de_la_regla(contenedor)));
  return borrar_perfil_del_contenedor(contenedor);
}

}  // namespace

Hecho olvidar() {
  if (auto r = limpiar(); !r.ok())
    return Error::mensaje("no se pudo borrar el perfil del AppContainer").sobre(std::move(r).error());
  consola::escribir_error("perfil del AppContainer del proceso de red borrado (desinstalación)\n");
  return {};
}

}  // namespace tavro::servicio
