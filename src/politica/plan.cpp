/*
 * Computes what a device accepts, as a value that can be compared. construir resolves the rules
 * and gives each one a group number, its position, which links servicios, direcciones and the
 * result of servicios_efectivos. mismo_plan then tells whether two plans differ in more than
 * addresses.
 */
#include "politica/plan.hpp"

#include "politica/resolver.hpp"
#include "politica/servicios.hpp"

namespace tavro::politica {

bool politica_local_en_vigor(const PoliticaLocal& politica_local, const identidad::EstadoRed& estado) {
  return politica_local.has_value() && estado.politica().has_value() && estado.politica()->solo_cerrar_local;
}

PlanCortafuegos PlanCortafuegos::construir(std::string_view alias, const PoliticaLocal& politica_local,
                                           const identidad::EstadoRed& estado, const identidad::Bytes32& equipo,
                                           std::uint64_t t, const pasarela::PlanPasarela& pasarela) {
  PlanCortafuegos plan;
  plan.alias = std::string(alias);
  plan.pasarela = pasarela;
  if (politica_local_en_vigor(politica_local, estado)) plan.local = politica_local;
  const auto* propio = estado.miembro_vigente(equipo, t);
  // A device that is not a current member at t gets a plan without services or addresses, so only
  // the blocking base filters are installed.
  if (propio == nullptr) return plan;
  const auto reglas = resolver_selectores(estado, equipo, propio->etiquetas, t, false);
  for (std::size_t grupo = 0; grupo < reglas.size(); ++grupo) {
    plan.servicios.push_back(reglas[grupo].servicio);
    // operator[] creates both keys even if no address follows; aplicar_cambios relies on equal
    // services giving equal keys.
    auto& v4 = plan.direcciones[{grupo, plano::FAMILIA_IPV4}];
    auto& v6 = plan.direcciones[{grupo, plano::FAMILIA_IPV6}];
    for (const auto& d : reglas[grupo].direcciones) (d.es_v6() ? v6 : v4).insert(d);
  }
  return plan;
}

std::vector<std::vector<proto::ServicioRegla>> PlanCortafuegos::servicios_efectivos() const {
  std::vector<std::vector<proto::ServicioRegla>> r;
  r.reserve(servicios.size());
  for (const auto& s : servicios) {
    if (!local) {
      r.push_back({s});
      continue;
    }
    std::vector<proto::ServicioRegla> efectivos;
    // A group with TCP 1-1000 against local TCP 80 and UDP 53 is left with TCP 80 alone. A local
    // list that is present but empty closes every group.
    for (const auto& l : *local)
      if (auto x = plano::intersecar_servicio(s, l)) efectivos.push_back(std::move(*x));
    // Pushed even when empty, because the position is the group number.
    r.push_back(std::move(efectivos));
  }
  return r;
}

bool PlanCortafuegos::mismo_plan(const PlanCortafuegos& otro) const {
  if (alias != otro.alias || !mismos_servicios(servicios, otro.servicios) || !(pasarela == otro.pasarela))
    return false;
  if (local.has_value() != otro.local.has_value()) return false;
  // Presence already matches here, so if local has a value, otro.local has one too.
  return !local || mismos_servicios(*local, *otro.local);
}

}  // namespace tavro::politica
