/*
 * Works out which policy rules reach one computer and from which addresses. resolver_selectores
 * reads the IPv4 table once for time t, walks the rules in policy order and asks
 * direcciones_de_regla for the sources, then joins equal services and puts the addresses in order.
 */
#include "politica/resolver.hpp"

#include <algorithm>

#include "politica/servicios.hpp"

namespace tavro::politica {

std::vector<DireccionIp> direcciones_de_regla(const identidad::EstadoRed& estado, const proto::ReglaAcceso& regla,
                                              const identidad::Bytes32& equipo, std::uint64_t t,
                                              const std::map<identidad::Bytes32, std::uint32_t>& ipv4,
                                              bool solo_ipv4) {
  std::vector<DireccionIp> r;
  for (const auto& [llave, _] : estado.miembros()) {
    const auto* c = estado.miembro_vigente(llave, t);
    // The member list can hold certificates that are not valid at t, for which the lookup gives
    // null. The computer is never its own source.
    if (c == nullptr || c->equipo == equipo) continue;
    if (!regla.desde.coincide(c->equipo, c->etiquetas)) continue;
    if (!solo_ipv4) r.push_back(DireccionIp::v6(estado.ipv6_de_equipo(c->equipo)));
    if (const auto it = ipv4.find(c->equipo); it != ipv4.end()) r.push_back(DireccionIp::v4_de_numero(it->second));
  }
  return r;
}

std::vector<ReglaResuelta> resolver_selectores(const identidad::EstadoRed& estado, const identidad::Bytes32& equipo,
                                               std::span<const std::uint32_t> etiquetas, std::uint64_t t,
                                               bool solo_ipv4) {
  std::vector<ReglaResuelta> r;
  if (!estado.politica()) return r;
  const auto ipv4 = estado.tabla_ipv4(t);
  for (const auto& regla : estado.politica()->reglas) {
    if (!regla.hacia.coincide(equipo, etiquetas)) continue;
    auto direcciones = direcciones_de_regla(estado, regla, equipo, t, ipv4, solo_ipv4);
    // A rule without sources creates no group, so no result has an empty address list.
    if (direcciones.empty()) continue;
    // A group keeps the place of its first rule: if rules 0 and 4 share a service, both end up in
    // the first one's group.
    const auto igual = std::find_if(r.begin(), r.end(), [&](const auto& e) { return mismo_servicio(e.servicio, regla.servicio); });
    if (igual != r.end())
      igual->direcciones.insert(igual->direcciones.end(), direcciones.begin(), direcciones.end());
    else
      r.push_back(ReglaResuelta{regla.servicio, std::move(direcciones)});
  }
  for (auto& e : r) {
    // Sorting comes first because unique only removes neighbours; a member covered by two joined
    // rules appears twice until then.
    std::sort(e.direcciones.begin(), e.direcciones.end());
    e.direcciones.erase(std::unique(e.direcciones.begin(), e.direcciones.end()), e.direcciones.end());
  }
  return r;
}

}  // namespace tavro::politica
