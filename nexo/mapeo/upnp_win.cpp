// En la compilación para Windows no hay libminiupnpc: el mapeo se queda en
// PCP y NAT-PMP, y UPnP lo dice.

#include "mapeo/upnp.hpp"

namespace nexo::mapeo {

tavro::Resultado<Concedido> upnp_mapear(std::uint16_t, std::uint32_t, std::chrono::milliseconds) {
  return tavro::Error::mensaje("UPnP no está en esta compilación para Windows", tavro::Categoria::no_encontrado);
}

tavro::Hecho upnp_borrar(std::uint16_t, std::chrono::milliseconds) {
  return tavro::Error::mensaje("UPnP no está en esta compilación para Windows", tavro::Categoria::no_encontrado);
}

}  // namespace nexo::mapeo
