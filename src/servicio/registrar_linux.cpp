// El registro en Linux: la unidad en /etc/systemd/system y systemctl. Sin
// systemd no hay gestor al que registrar nada, y se dice cómo correrlo.

#include <sys/stat.h>

#include "servicio/registrar.hpp"
#include "tavro_windows/control_servicio.hpp"
#include "tavro_windows/escritura.hpp"
#include "tavro_windows/orden.hpp"
#include "windows/sandbox/mecanismos.hpp"

namespace tavro::servicio {

namespace {

// This path and the "tavro.service" passed to enable below have to name the same unit.
constexpr const char* UNIDAD = "/etc/systemd/system/tavro.service";

// Takes the arguments by value so it can put the program name in front: {"daemon-reload"} runs as
// "systemctl daemon-reload". Failing to run the command and a nonzero exit code both come back as
// errors, the latter with the command's own output as its text.
Hecho systemctl(std::vector<std::string> args) {
  args.insert(args.begin(), "systemctl");
  TAVRO_PROBAR(auto s, windows::interno::ejecutar_orden(args));
  if (s.codigo != 0) {
    while (!s.salida.empty() && s.salida.back() == '\n') s.salida.pop_back();
    return Error::mensaje(s.salida.empty() ? "systemctl falló" : s.salida);
  }
  return {};
}

}  // namespace

Hecho registrar_servicio() {
  struct stat st{};
  // This directory exists only while systemd is the running init. It is checked first so that no
  // unit file is written where nothing would read it.
  if (::stat("/run/systemd/system", &st) != 0)
    return Error::mensaje(
        "este sistema no tiene gestor de servicios (systemd): «tavro arrancar» ejecuta el servicio en primer plano");
  TAVRO_PROBAR(const auto ejecutable, sandbox::ruta_del_ejecutable());
  const auto unidad = unidad_de_systemd(ejecutable);
  TAVRO_COMPROBAR(windows::guardar_archivo(UNIDAD, std::span(reinterpret_cast<const std::uint8_t*>(unidad.data()),
                                                              unidad.size()),
                                           true));
  // The reload has to follow the write, or systemd would go on using the unit it had in memory.
  // Enabling only links the unit for the next boot; it does not start it now.
  TAVRO_COMPROBAR(systemctl({"daemon-reload"}));
  TAVRO_COMPROBAR(systemctl({"enable", "tavro.service"}));
  auto e = windows::servicio::entorno_del_sistema();
  TAVRO_PROBAR(auto abierto, windows::servicio::abrir(e, NOMBRE_DEL_SERVICIO, windows::servicio::ACCESO_CONFIGURAR));
  if (!abierto) return Error::mensaje("systemd no cargó la unidad tavro.service");
  return windows::servicio::configurar(e, abierto->manejador(), DESCRIPCION_DEL_SERVICIO, privilegios_requeridos());
}

}  // namespace tavro::servicio
