/*
 * Reads the addresses and the UDP source port straight from the raw bytes of an IP packet, and
 * hashes addresses for table lookups. puerto_origen_udp indexes p[0], p[6] and p[9] with no length
 * check before them, so it relies on leer_cabecera having accepted the same bytes first.
 */
#include "tunel/red/paquete.hpp"

#include <algorithm>

namespace tavro::red {

std::optional<Cabecera> leer_cabecera(std::span<const std::uint8_t> p) {
  if (p.empty()) return std::nullopt;
  Cabecera c;
  switch (p[0] >> 4) {
    case 4:
      if (p.size() < 20 || (p[0] & 0x0F) < 5) return std::nullopt;
      c.origen = DireccionIp::v4(p[12], p[13], p[14], p[15]);
      c.destino = DireccionIp::v4(p[16], p[17], p[18], p[19]);
      return c;
    case 6: {
      if (p.size() < 40) return std::nullopt;
      std::array<std::uint8_t, 16> o{}, d{};
      std::copy_n(p.begin() + 8, 16, o.begin());
      std::copy_n(p.begin() + 24, 16, d.begin());
      c.origen = DireccionIp::v6(o);
      c.destino = DireccionIp::v6(d);
      return c;
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::uint16_t> puerto_origen_udp(std::span<const std::uint8_t> p) {
  std::size_t cabecera = 0;
  if ((p[0] >> 4) == 4) {
    if (p[9] != 17) return std::nullopt;
    // The low nibble counts 32-bit words: 0x45 gives 5 * 4 = 20 bytes, 0x46 gives 24.
    cabecera = std::size_t{p[0] & 0x0Fu} * 4;
  } else {
    if (p[6] != 17) return std::nullopt;
    cabecera = 40;
  }
  // An IPv4 header can claim up to 60 bytes while leer_cabecera only guarantees 20, so both port
  // bytes are checked here.
  if (p.size() < cabecera + 2) return std::nullopt;
  return static_cast<std::uint16_t>((p[cabecera] << 8) | p[cabecera + 1]);
}

std::size_t HashDireccionIp::operator()(const DireccionIp& d) const noexcept {
  // FNV-1a sobre la familia y los bytes: barato y bien repartido para un índice
  // que se consulta por cada paquete.
  std::uint64_t h = 0xcbf29ce484222325ULL ^ static_cast<std::uint8_t>(d.familia);
  h *= 0x100000001b3ULL;
  const std::size_t n = d.es_v6() ? 16 : 4;
  for (std::size_t i = 0; i < n; ++i) {
    h ^= d.bytes[i];
    h *= 0x100000001b3ULL;
  }
  return static_cast<std::size_t>(h);
}

}  // namespace tavro::red
