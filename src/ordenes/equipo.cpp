/*
 * Prints the id of a device key and runs the program as a service. Both commands reject stray
 * words first and then load the configuration, but they differ when loading fails: the key command
 * stops with that error, while the start command hands an empty optional to the service body.
 */
#include "ordenes/equipo.hpp"

#include <fmt/format.h>

#include "configuracion/configuracion.hpp"
#include "consola/salida.hpp"
#include "identidad/firma.hpp"
#include "identidad/id_equipo.hpp"
#include "llave/archivos.hpp"
#include "ordenes/comunes.hpp"
#include "tavro/ruta.hpp"
#include "servicio/piezas.hpp"
#include "tavro_windows/servicio.hpp"
#include "windows/sistema/senales.hpp"

namespace tavro::ordenes {

Hecho orden_llave(const proto::Argumentos& a) {
  TAVRO_COMPROBAR(sin_posicionales(a));
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  // Checked before a path is chosen, so even --nueva ends here and no key file gets created.
  if (c.activa_ilegible) return marca_ilegible(c);
  // Con --nueva, la preparada para la próxima red; sin él, la de la red activa.
  const auto ruta = a.tiene(proto::Opcion::Nueva) ? c.directorio / "llave" : c.llave;
  TAVRO_PROBAR(const auto llave, llave::llave_de_equipo(ruta));
  // Goes to the error stream so that standard output carries just the id and can be piped.
  if (llave.nueva) consola::escribir_error(fmt::format("Llave nueva creada en {}\n", texto_de_ruta(ruta)));
  const auto publica = identidad::publica_de_semilla(std::span<const std::uint8_t, 32>(llave.semilla.data(), 32));
  consola::escribir_salida(identidad::id_completo(publica) + "\n");
  return {};
}

Hecho orden_arrancar(const proto::Argumentos& a) {
  TAVRO_COMPROBAR(sin_posicionales(a));
  // Una configuración que no se lee no impide arrancar: el cuerpo decide.
  auto cargada = Configuracion::cargar(a);
  std::optional<Configuracion> configuracion;
  if (cargada.ok()) configuracion = std::move(cargada).valor();
  return windows::servicio::ejecutar(
      "tavro",
      [&](std::optional<std::vector<std::string>> argumentos) {
        // Both captures are references to this function's variables, so they must outlive the last
        // call of the lambda.
        return servicio::cuerpo_del_servicio(configuracion, a, std::move(argumentos), servicio::piezas_del_sistema());
      },
      sistema::al_detener_servicio, sistema::al_recargar_servicio);
}

}  // namespace tavro::ordenes
