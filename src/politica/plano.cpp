/*
 * Pure computations between the plan and the platform's filters. The intersection functions narrow
 * a network service with a local one; filtros_por_origen then walks the addresses of each group
 * and calls condiciones_de_servicio to get one permit per effective service. Nothing here touches
 * the system or keeps changing state.
 */
#include "politica/plano.hpp"

#include <algorithm>

namespace tavro::politica::plano {

using Tipo = proto::ServicioRegla::Tipo;

// An empty list means all ports, so the other list is returned as it is. Otherwise every pair of
// ranges is crossed: 1-100 with 80-443 gives 80-100. Results are neither sorted nor merged.
std::optional<proto::ListaPuertos> intersecar_puertos(const proto::ListaPuertos& a, const proto::ListaPuertos& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  proto::ListaPuertos r;
  for (const auto& x : a)
    for (const auto& y : b) {
      const auto desde = std::max(x.desde, y.desde);
      const auto hasta = std::min(x.hasta, y.hasta);
      if (desde <= hasta) r.push_back(proto::RangoPuertos{desde, hasta});
    }
  // No overlap has to be nullopt: returned as an empty list, it would read as all ports and open
  // what should be closed.
  if (r.empty()) return std::nullopt;
  return r;
}

std::optional<proto::ServicioRegla> intersecar_servicio(const proto::ServicioRegla& s, const proto::ServicioRegla& l) {
  if (s.tipo == Tipo::Todo) return l;
  if (l.tipo == Tipo::Todo) return s;
  if (s.tipo != l.tipo) return std::nullopt;
  if (s.tipo == Tipo::Icmp) return proto::ServicioRegla::icmp();
  auto puertos = intersecar_puertos(s.puertos, l.puertos);
  if (!puertos) return std::nullopt;
  return proto::ServicioRegla{s.tipo, std::move(*puertos)};
}

std::vector<FiltroPlan> condiciones_de_servicio(const std::vector<proto::ServicioRegla>& servicios,
                                                const DireccionIp& origen) {
  std::vector<FiltroPlan> r;
  r.reserve(servicios.size());
  const bool v6 = origen.es_v6();
  for (const auto& s : servicios) {
    FiltroPlan f;
    f.capa = v6 ? windows::CapaWfp::EntradaV6 : windows::CapaWfp::EntradaV4;
    f.peso = PESO_PERMISO;
    f.condiciones.push_back(DireccionRemota{origen});
    switch (s.tipo) {
      case Tipo::Todo: break;
      // ICMP has its own protocol number in each family: 58 over IPv6, 1 over IPv4.
      case Tipo::Icmp: f.condiciones.push_back(Protocolo{static_cast<std::uint8_t>(v6 ? 58 : 1)}); break;
      case Tipo::Tcp:
      case Tipo::Udp:
        f.condiciones.push_back(Protocolo{static_cast<std::uint8_t>(s.tipo == Tipo::Tcp ? 6 : 17)});
        // All ranges go into the same filter, which keeps one filter, and so one id, per service.
        // Without ranges no port condition is added and every port matches.
        for (const auto& rango : s.puertos) f.condiciones.push_back(PuertosLocales{rango});
        break;
    }
    r.push_back(std::move(f));
  }
  return r;
}

std::vector<FiltrosDeOrigen> filtros_por_origen(const MapaDirecciones& direcciones,
                                                const std::vector<std::vector<proto::ServicioRegla>>& efectivos) {
  std::vector<FiltrosDeOrigen> r;
  for (const auto& [clave, conjunto] : direcciones) {
    const auto grupo = clave.first;
    static const std::vector<proto::ServicioRegla> ninguno;
    // A group beyond the list gets no services, so its origins produce entries without permits.
    const auto& servicios = grupo < efectivos.size() ? efectivos[grupo] : ninguno;
    for (const auto& origen : conjunto) r.push_back(FiltrosDeOrigen{grupo, origen, condiciones_de_servicio(servicios, origen)});
  }
  return r;
}

}  // namespace tavro::politica::plano
