/*
 * Reads the IPv4 choice for a machine: the exact words "auto" and "no" are tried first, and other
 * text must be a full address.
 */
#include "proto/ipv4_de_equipo.hpp"

#include "proto/direcciones.hpp"

namespace proto {

ResultadoArgumentos<Ipv4DeEquipo> analizar_ipv4_de_equipo(std::string_view texto) {
  if (texto == "auto") return Ipv4DeEquipo{Ipv4DeEquipo::Tipo::Auto, 0};
  if (texto == "no") return Ipv4DeEquipo{Ipv4DeEquipo::Tipo::Ninguna, 0};
  if (const auto ip = analizar_ipv4(texto)) return Ipv4DeEquipo{Ipv4DeEquipo::Tipo::Fija, *ip};
  return ErrorArgumentos::valor("IPv4 inválida: usa una IP, «auto» o «no»");
}

}  // namespace proto
