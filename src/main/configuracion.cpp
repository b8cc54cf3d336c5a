/*
 * Builds the default configuration from a data directory and the platform's paths, and recomputes
 * the five files of the active network together whenever that network changes.
 */
#include "main/configuracion.hpp"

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

void Configuracion::fijar_red_activa(std::optional<std::string> nombre) {
  const auto base = nombre ? directorio / "redes" / *nombre : directorio;
  llave = base / "llave";
  estado = base / "estado";
  raiz = base / "raiz.llave";
  respaldo = base / "respaldo";
  admin = base / "admin.llave";
  // Moved last, since base was built from it: with "casa", llave is directorio/redes/casa/llave.
  red = std::move(nombre);
}

}  // namespace tavro
