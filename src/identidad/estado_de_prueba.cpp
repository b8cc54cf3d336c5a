#include "identidad/estado_de_prueba.hpp"

namespace tavro::identidad {

EstadoRed estado_de_prueba(const EstadoRed& real, const Bytes32& par) {
  auto e = EstadoRed::nuevo(real.raiz());
  if (real.documento()) e.poner_documento(*real.documento());
  for (const auto& [_, a] : real.admins()) e.poner_admin(a);
  // Las del par y las de los administradores: las de otros no cambian el juicio.
  for (const auto& [llave, f] : real.revocados())
    if (llave == par || real.admins().count(llave)) e.poner_revocacion(llave, f);
  if (const auto m = real.miembros().find(par); m != real.miembros().end()) e.poner_miembro(m->second);
  if (const auto m = real.marcas().find(par); m != real.marcas().end()) e.poner_marca(par, m->second);
  return e;
}

}  // namespace tavro::identidad
