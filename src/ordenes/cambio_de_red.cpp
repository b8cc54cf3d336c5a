/*
 * Loads, changes and saves the active network under its lock, then notifies the service.
 * admite_cambios guards both the early read, before an order asks for anything, and the second
 * read under the lock. A failing step returns at once and skips the ones after it.
 */
#include "ordenes/cambio_de_red.hpp"

#include <fmt/format.h>

#include "api/aviso.hpp"
#include "redes/cerrojo.hpp"

namespace tavro::ordenes {

Hecho admite_cambios(const identidad::EstadoRed& estado) {
  if (!estado.cerrada()) return {};
  // A state may have no document, and then the message shows "?" as the name.
  const std::string nombre = estado.documento() ? estado.documento()->nombre : "?";
  return Error::mensaje(fmt::format("la red «{}» la reemplazó su rotación: ya no admite cambios (el servicio se "
                                    "cambia a la red nueva al arrancar; haz el cambio en ella)",
                                    nombre),
                        Categoria::otra);
}

Resultado<identidad::EstadoRed> red_activa_para_cambiar(const Configuracion& c) {
  TAVRO_PROBAR(auto estado, red_activa(c));
  TAVRO_COMPROBAR(admite_cambios(estado));
  return estado;
}

Resultado<identidad::EstadoRed> cambiar_red_activa(const Configuracion& c, const CambioDeEstado& cambio,
                                                   SiEstaCerrada si_cerrada) {
  // Declared outside the block so that the saved state outlives the lock, which is released at the
  // closing brace before the service is told.
  std::optional<identidad::EstadoRed> guardado;
  {
    TAVRO_PROBAR(const auto cerrojo, redes::tomar_cerrojo(c));
    TAVRO_PROBAR(auto estado, red_activa(c));
    // La rotación pudo llegar (el servicio la guarda) después de que la orden leyera.
    if (si_cerrada == SiEstaCerrada::fallar) TAVRO_COMPROBAR(admite_cambios(estado));
    TAVRO_COMPROBAR(cambio(estado));
    TAVRO_COMPROBAR(api::guardar_estado(c, estado));
    guardado.emplace(std::move(estado));
  }
  api::avisar_al_servicio(c);
  return std::move(*guardado);
}

}  // namespace tavro::ordenes
