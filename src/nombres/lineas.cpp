/*
 * Turns the network state into sorted hosts lines and wraps them in the two marks that delimit the
 * block.
 */
#include "nombres/lineas.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "nombres/bloque_hosts.hpp"
#include "proto/direcciones.hpp"
#include "tavro/direccion_ip.hpp"

namespace tavro::nombres {

std::vector<std::string> lineas_de_nombres(const identidad::EstadoRed& estado, std::uint64_t ahora, bool con_ipv4) {
  std::vector<std::string> r;
  if (!estado.documento()) return r;
  const auto& dominio = estado.documento()->dominio;
  // Without IPv4 the table is empty, so the lookup below finds nothing and only the IPv6 line
  // comes out.
  const auto ipv4 = con_ipv4 ? estado.tabla_ipv4(ahora) : std::map<identidad::Bytes32, std::uint32_t>{};
  for (const auto& [nombre, c] : estado.tabla_nombres(ahora)) {
    const auto v6 = DireccionIp::v6(estado.ipv6_de_equipo(c->equipo)).texto();
    r.push_back(fmt::format("{}\t{}.{}\n", v6, nombre, dominio));
    if (const auto it = ipv4.find(c->equipo); it != ipv4.end())
      r.push_back(fmt::format("{}\t{}.{}\n", proto::mostrar_ipv4(it->second), nombre, dominio));
  }
  if (con_ipv4)
    for (const auto* recurso : estado.recursos_enrutables(ahora))
      r.push_back(fmt::format("{}\t{}.{}\n", proto::mostrar_ipv4(recurso->ipv4), recurso->nombre, dominio));
  // Sorting makes equal sets of lines give identical text, so callers can compare blocks byte by
  // byte.
  std::sort(r.begin(), r.end());
  return r;
}

std::string bloque_de_nombres(const std::vector<std::string>& lineas) {
  // Empty text, not a pair of bare marks, is what makes the rewrite remove the block.
  if (lineas.empty()) return {};
  std::string b(MARCA_INICIO);
  for (const auto& l : lineas) b += l;
  b += MARCA_FIN;
  return b;
}

}  // namespace tavro::nombres
