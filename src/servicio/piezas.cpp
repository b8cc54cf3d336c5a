#include "servicio/piezas.hpp"

#include "windows/sandbox/mecanismos.hpp"

#if defined(TAVRO_CON_INTERFAZ)
#include "tunel/interfaz/interfaz.hpp"
#endif
#if defined(TAVRO_CON_API_LOCAL)
#include "api/servidor.hpp"
#endif

namespace tavro::servicio {

namespace {

Resultado<std::shared_ptr<canal::DispositivoVirtual>> crear_interfaz(const monitor::AjustesDeLaInterfaz& a,
                                                                     const kit::Ejecutor& ejecutor) {
#if defined(TAVRO_CON_INTERFAZ)
  interfaz::AjustesInterfaz ajustes;
  ajustes.nombre = a.nombre;
  ajustes.mtu = a.mtu;
  ajustes.ipv6 = {DireccionIp::v6(a.ipv6), 48};
  if (a.ipv4) ajustes.ipv4 = interfaz::DireccionConPrefijo{DireccionIp::v4_de_numero(a.ipv4->first), a.ipv4->second};
#if defined(_WIN32)
  // wintun.dll va junto al ejecutable.
  TAVRO_PROBAR(const auto ejecutable, sandbox::ruta_del_ejecutable());
  ajustes.biblioteca = (std::filesystem::path(ejecutable).parent_path() / interfaz::BIBLIOTECA_WINTUN).string();
#endif
  TAVRO_PROBAR(auto i, interfaz::crear_interfaz(ajustes, ejecutor));
  return std::shared_ptr<canal::DispositivoVirtual>(std::move(i));
#else
  (void)a;
  (void)ejecutor;
  return Error::mensaje("esta compilación de tavro no tiene la interfaz virtual");
#endif
}

}  // namespace

PiezasDelServicio piezas_del_sistema() {
  PiezasDelServicio p;
  p.crear_interfaz = crear_interfaz;
#if defined(TAVRO_CON_API_LOCAL)
  p.abrir_api = [](const Configuracion& c) { return api::abrir(c); };
#endif
  p.olvidar = olvidar;
  return p;
}

}  // namespace tavro::servicio
