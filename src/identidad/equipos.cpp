/*
 * Builds the device list by joining the current members with the name, IPv4 and view maps, and
 * uses up the views it hands out.
 */
#include "identidad/equipos.hpp"

#include "proto/direcciones.hpp"
#include "tavro/direccion_ip.hpp"

namespace tavro::identidad {

std::vector<proto::EquipoApi> equipos_con_nombre(const EstadoRed& estado, std::uint64_t t,
                                                 const std::map<std::string, const CertificadoMiembro*>& nombres,
                                                 const std::map<Bytes32, std::uint32_t>& ipv4,
                                                 const Bytes32& propio, std::map<Bytes32, proto::Vista>& vistas) {
  std::vector<proto::EquipoApi> r;
  for (const auto& [equipo, c] : estado.miembros()) {
    // The member map can hold certificates that are not in force at t, so each one is checked
    // here.
    if (estado.miembro_vigente(equipo, t) == nullptr) continue;
    proto::EquipoApi e;
    const auto dueno = nombres.find(c.nombre);
    // If two members are called "pc", the one the map points to shows as "pc" and the other as
    // "(pc)"; a name absent from the map also gets parentheses.
    const bool suyo = dueno != nombres.end() && dueno->second->equipo == equipo;
    e.nombre = suyo ? c.nombre : "(" + c.nombre + ")";
    e.equipo.assign(equipo.begin(), equipo.end());
    e.ipv6 = DireccionIp::v6(estado.ipv6_de_equipo(equipo)).texto();
    if (const auto ip = ipv4.find(equipo); ip != ipv4.end()) e.ipv4 = proto::mostrar_ipv4(ip->second);
    e.etiquetas = c.etiquetas;
    e.caduca = c.caduca;
    e.yo = equipo == propio;
    if (auto v = vistas.find(equipo); v != vistas.end()) {
      e.vista = std::move(v->second);
      // What remains in the map afterwards is views with no current member.
      vistas.erase(v);
    }
    r.push_back(std::move(e));
  }
  return r;
}

}  // namespace tavro::identidad
