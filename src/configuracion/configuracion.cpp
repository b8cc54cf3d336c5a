#include "configuracion/configuracion.hpp"

namespace tavro {

Configuracion Configuracion::por_omision() {
  const auto& r = rutas_por_omision();
  Configuracion c = con_directorio(r.directorio);
  c.registro = r.registro;
  return c;
}

Configuracion Configuracion::con_directorio(std::filesystem::path directorio) {
  const auto& r = rutas_por_omision();
  Configuracion c;
  c.directorio = std::move(directorio);
  c.auditoria = c.directorio / "auditoria";
  c.registro = c.directorio / "registro";
  c.api = r.api;
  c.hosts = r.hosts;
  c.fijar_red_activa(std::nullopt);
  return c;
}

}  // namespace tavro
