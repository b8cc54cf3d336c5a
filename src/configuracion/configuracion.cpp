/*
 * Builds default configurations around a data folder and later lays the network's own settings
 * over the result.
 */
#include "configuracion/configuracion.hpp"

namespace tavro {

Configuracion Configuracion::por_omision() {
  const auto& r = rutas_por_omision();
  Configuracion c = con_directorio(r.directorio);
  // con_directorio has just put the log inside the data folder; the platform's separate log path
  // replaces it.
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
  // Must come after directorio is set, because the network's paths, such as estado and llave, hang
  // from it.
  c.fijar_red_activa(std::nullopt);
  return c;
}

}  // namespace tavro

namespace tavro {

void Configuracion::aplicar_ajustes_de_red(const std::optional<ModoRelay>& relay_de_red,
                                           std::optional<bool> descubrimiento_de_red) {
  // An empty optional leaves the current value in place.
  if (relay_de_red) relay = *relay_de_red;
  if (descubrimiento_de_red) descubrimiento = *descubrimiento_de_red;
}

}  // namespace tavro
