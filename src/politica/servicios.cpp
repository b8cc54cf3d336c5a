/*
 * Compares rule services one by one or as ordered lists; ports count only for TCP and UDP.
 */
#include "politica/servicios.hpp"

#include <algorithm>

namespace tavro::politica {

bool mismo_servicio(const proto::ServicioRegla& a, const proto::ServicioRegla& b) {
  if (a.tipo != b.tipo) return false;
  const bool con_puertos = a.tipo == proto::ServicioRegla::Tipo::Tcp || a.tipo == proto::ServicioRegla::Tipo::Udp;
  return !con_puertos || a.puertos == b.puertos;
}

bool mismos_servicios(std::span<const proto::ServicioRegla> a, std::span<const proto::ServicioRegla> b) {
  // With both ends given, lists of different lengths compare unequal instead of reading past the
  // shorter.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), mismo_servicio);
}

}  // namespace tavro::politica
