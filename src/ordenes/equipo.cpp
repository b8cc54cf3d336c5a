#include "ordenes/equipo.hpp"

#include <fmt/format.h>

#include "configuracion/configuracion.hpp"
#include "consola/salida.hpp"
#include "identidad/firma.hpp"
#include "identidad/id_equipo.hpp"
#include "llave/archivos.hpp"
#include "ordenes/comunes.hpp"
#include "tavro/ruta.hpp"
#include "tavro_windows/servicio.hpp"

namespace tavro::ordenes {

namespace {

// El cuerpo del servicio (la interfaz, el proceso de red, la API local) no
// forma parte de esta versión: `arrancar` lo dice y falla, en primer plano y
// bajo el gestor de servicios.
Hecho cuerpo_del_servicio(const std::optional<Configuracion>&, std::optional<std::vector<std::string>>) {
  return Error::mensaje("el servicio aún no está disponible en esta versión de tavro", Categoria::otra);
}

void al_detener_servicio() {}
void al_recargar_servicio() {}

}  // namespace

Hecho orden_llave(const proto::Argumentos& a) {
  TAVRO_COMPROBAR(sin_posicionales(a));
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  if (c.activa_ilegible) return marca_ilegible(c);
  // Con --nueva, la preparada para la próxima red; sin él, la de la red activa.
  const auto ruta = a.tiene(proto::Opcion::Nueva) ? c.directorio / "llave" : c.llave;
  TAVRO_PROBAR(const auto llave, llave::llave_de_equipo(ruta));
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
        return cuerpo_del_servicio(configuracion, std::move(argumentos));
      },
      al_detener_servicio, al_recargar_servicio);
}

}  // namespace tavro::ordenes
