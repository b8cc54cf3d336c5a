/*
 * Joins two optional sources of direct addresses, the local-network neighbourhood and the port
 * mapping on the gateway, behind one object. iniciar tries to start them, and either pointer may
 * stay null, so the other methods test it before use. Questions about a peer go only to the
 * neighbourhood, while this machine's own candidates and the statistics merge both.
 */
#include "descubrimiento/alcance_local.hpp"

#include <algorithm>

#include "comun/avisar.hpp"

namespace nexo::descubrimiento {

tavro::Resultado<std::shared_ptr<AlcanceLocal>> AlcanceLocal::iniciar(const kit::Ejecutor& ejecutor,
                                                                      const Ajustes& ajustes, const IdEquipo& id,
                                                                      std::uint16_t puerto4, std::uint16_t puerto6) {
  auto a = std::make_shared<AlcanceLocal>();
  Vecindario::Datos d;
  d.id = id;
  d.semilla = tavro::Secreto(ajustes.semilla.bytes());
  d.puerto4 = puerto4;
  d.puerto6 = puerto6;
  d.ajustes = ajustes.ajustes_descubrimiento;
  d.avisos = ajustes.avisos;
  // The mapper works from the IPv4 port alone, so an endpoint without one (0) starts no mapping.
  if (ajustes.ajustes_descubrimiento.mapeo_de_puertos && puerto4 != 0)
    a->mapeador_ = mapeo::Mapeador::iniciar(ejecutor, mapeo::Mapeador::Datos{puerto4, ajustes.ajustes_descubrimiento,
                                                                              ajustes.avisos});
  // Sin vecindario el endpoint sigue llamando por pistas: se avisa y ya.
  auto v = Vecindario::iniciar(ejecutor, std::move(d));
  if (v) a->vecindario_ = std::move(*v);
  else avisar(ajustes.avisos, std::move(v).error().contexto("el descubrimiento en la red local no arrancó").texto());
  return a;
}

kit::Tarea<kit::Cancelable<std::vector<Direccion>>> AlcanceLocal::direcciones_de(IdEquipo id, bool esperar) {
  // Without a neighbourhood the answer is an empty list, not an error, even if the caller asked to
  // wait.
  if (!vecindario_) co_return std::vector<Direccion>{};
  if (!esperar) co_return vecindario_->direcciones(id);
  co_return co_await vecindario_->buscar(id);
}

std::vector<Direccion> AlcanceLocal::candidatos() const {
  std::vector<Direccion> r;
  if (vecindario_) r = vecindario_->propias();
  // The mapped address is added only if the neighbourhood's list lacks it, so it isn't offered
  // twice.
  if (mapeador_)
    if (auto m = mapeador_->mapeada(); m && std::find(r.begin(), r.end(), *m) == r.end()) r.push_back(*m);
  return r;
}

EstadisticasDescubrimiento AlcanceLocal::estadisticas() const {
  auto e = vecindario_ ? vecindario_->estadisticas() : EstadisticasDescubrimiento{};
  if (mapeador_) mapeador_->contar(e);
  return e;
}

void AlcanceLocal::cerrar() {
  if (vecindario_) vecindario_->cerrar();
  if (mapeador_) mapeador_->cerrar();
}

}  // namespace nexo::descubrimiento
