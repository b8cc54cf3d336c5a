// La rotación cierra esta red y deja dentro el estado de la red nueva.

#include "identidad/estado.hpp"
#include "identidad/reglas.hpp"

namespace tavro::identidad {

Resultado<bool> EstadoRed::aplicar_rotacion(const proto::Firmado& f, std::uint64_t t) {
  if (!es_raiz(f.firmante)) return Error::no_autorizado("la rotación solo la firma la raíz");
  TAVRO_PROBAR(const auto rot, decodificar_cuerpo<proto::Rotacion>(f));
  TAVRO_COMPROBAR(comprobar_id_red(rot.id_red, id_red_));
  if (!rot.nueva) return Error::mensaje("rotación sin red nueva");
  const auto& nueva = *rot.nueva;
  if (nueva.raiz.size() == 32 && es_raiz(nueva.raiz)) return Error::mensaje("la red nueva necesita otra raíz");
  // The new network can't carry a rotation of its own, neither as a declaration nor as `origen`,
  // so one rotation opens one network.
  for (const auto& d : nueva.declaraciones)
    if (d.tipo == numero(TipoDeclaracion::rotacion)) return Error::mensaje("rotación anidada");
  if (nueva.origen) return Error::mensaje("rotación anidada");
  // Built apart and checked before anything is stored, so a new network that fails to load leaves
  // this state as it was.
  TAVRO_PROBAR(auto estado, EstadoRed::desde_mensaje(nueva, t));
  if (!estado.documento()) return Error::mensaje("la red nueva no tiene documento de la red");
  // Set before the move on the next line, which hands the new state over with the rotation inside.
  estado.rotacion_ = f;
  rotada_.emplace(std::make_unique<EstadoRed>(std::move(estado)), f);
  return true;
}

}  // namespace tavro::identidad
