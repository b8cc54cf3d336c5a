#include "negociacion_version.hpp"

#include "ngtcp2_ayudas.hpp"

namespace nexo::detalle {

namespace {
// Las que ngtcp2 acepta en un Initial de servidor.
constexpr std::uint32_t VERSIONES[] = {NGTCP2_PROTO_VER_V1, NGTCP2_PROTO_VER_V2};
}  // namespace

bool merece_negociacion(const ngtcp2_version_cid& vc, std::size_t largo_datagrama) {
  // La versión 0 es una negociación: contestarla haría un bucle.
  return vc.version != 0 && largo_datagrama >= NGTCP2_MAX_UDP_PAYLOAD_SIZE;
}

std::size_t escribir_negociacion(std::span<std::uint8_t> destino, const ngtcp2_version_cid& vc) {
  std::uint8_t al_azar = 0;
  azar(&al_azar, 1);
  // Los ids van cruzados: el de origen del otro es nuestro destino.
  const auto n = ngtcp2_pkt_write_version_negotiation(destino.data(), destino.size(), al_azar, vc.scid, vc.scidlen,
                                                      vc.dcid, vc.dcidlen, VERSIONES, std::size(VERSIONES));
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace nexo::detalle
