#include "ordenes/cambio_de_red.hpp"

#include "api/aviso.hpp"
#include "redes/cerrojo.hpp"

namespace tavro::ordenes {

Resultado<identidad::EstadoRed> cambiar_red_activa(const Configuracion& c, const CambioDeEstado& cambio) {
  std::optional<identidad::EstadoRed> guardado;
  {
    TAVRO_PROBAR(const auto cerrojo, redes::tomar_cerrojo(c));
    TAVRO_PROBAR(auto estado, red_activa(c));
    TAVRO_COMPROBAR(cambio(estado));
    TAVRO_COMPROBAR(api::guardar_estado(c, estado));
    guardado.emplace(std::move(estado));
  }
  api::avisar_al_servicio(c);
  return std::move(*guardado);
}

}  // namespace tavro::ordenes
