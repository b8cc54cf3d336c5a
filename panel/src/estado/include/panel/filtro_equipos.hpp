#pragma once
// El filtro de la lista de equipos (la búsqueda, la etiqueta y la conexión),
// uno solo para lo que muestra la página y para lo que toma «seleccionar
// todos»: si fueran dos, una casilla de todos podría marcar equipos que la
// lista no enseña.

#include <cstdint>
#include <string>

#include "panel/panel.hpp"

namespace panel {

// Lo que decide si un equipo se ve en la lista.
struct FiltroEquipos {
  std::string busqueda;  // recortada y en minúsculas
  const Panel* panel = nullptr;
  std::uint64_t ahora = 0;
};
FiltroEquipos filtro_de(const Panel& p, std::uint64_t ahora);
bool coincide_con_filtros(const FiltroEquipos& f, const proto::EquipoApi& e);

bool conectado(const proto::EquipoApi& e);
// Caduca antes de 30 días (o ya caducó).
bool por_caducar(const proto::EquipoApi& e, std::uint64_t ahora);
// No es este equipo y este administrador puede editarlo o revocarlo.
bool gestionable(const Panel& p, const proto::EquipoApi& e);

}  // namespace panel
