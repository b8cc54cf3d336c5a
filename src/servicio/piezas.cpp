/*
 * Connects the service body to the real system: piezas_del_sistema fills the functions that
 * cuerpo_del_servicio calls later, so nothing is opened or created here. lanzamiento keeps its
 * default value.
 */
#include "servicio/piezas.hpp"

#include <filesystem>

#include "api/servidor.hpp"
#include "tunel/interfaz/interfaz.hpp"
#include "windows/sandbox/mecanismos.hpp"

namespace tavro::servicio {

namespace {

Resultado<std::shared_ptr<canal::DispositivoVirtual>> crear_interfaz(const monitor::AjustesDeLaInterfaz& a,
                                                                     const kit::Ejecutor& ejecutor) {
  interfaz::AjustesInterfaz ajustes;
  ajustes.nombre = a.nombre;
  ajustes.mtu = a.mtu;
  // The machine's own IPv6 address is set with a /48 prefix, while IPv4 is optional and brings its
  // own prefix length.
  ajustes.ipv6 = {DireccionIp::v6(a.ipv6), 48};
  if (a.ipv4) ajustes.ipv4 = interfaz::DireccionConPrefijo{DireccionIp::v4_de_numero(a.ipv4->first), a.ipv4->second};
  // wintun.dll va junto al ejecutable (en Linux no se usa).
  TAVRO_PROBAR(const auto ejecutable, sandbox::ruta_del_ejecutable());
  ajustes.biblioteca = (std::filesystem::path(ejecutable).parent_path() / interfaz::BIBLIOTECA_WINTUN).string();
  TAVRO_PROBAR(auto i, interfaz::crear_interfaz(ajustes, ejecutor));
  // Ownership passes to a shared pointer to the base type, the one the monitor's signature asks
  // for.
  return std::shared_ptr<canal::DispositivoVirtual>(std::move(i));
}

}  // namespace

PiezasDelServicio piezas_del_sistema() {
  PiezasDelServicio p;
  p.crear_interfaz = crear_interfaz;
  p.abrir_api = [](const Configuracion& c) { return api::abrir(c); };
  p.olvidar = olvidar;
  return p;
}

}  // namespace tavro::servicio
