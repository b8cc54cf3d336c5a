/*
 * Gives made-up socket addresses to (relay, id) pairs and turns them back into pairs, through two
 * maps that gain and lose entries together, one for each direction. Both lookups raise a shared
 * use counter and stamp it on the entry they find or create; when the table is full, the entry
 * with the lowest stamp leaves. The two free functions at the end build and parse NAT probes and
 * touch none of that state.
 */
#include "vias_relay.hpp"

#include <algorithm>
#include <cstring>

namespace nexo::detalle {

namespace {
// Cada id que nos escribe por un relay ocupa una; las que no se usan hace
// más tiempo dejan sitio.
constexpr std::size_t MAX_VIAS = 1024;
constexpr std::uint32_t NUMEROS = 1u << 24;
constexpr std::array<std::uint8_t, 7> MARCA{0x00, 'n', 'x', 's', 'o', 'n', 'd'};
}  // namespace

Direccion ViasRelay::con_numero(std::uint32_t n) const {
  if (ipv6_) {
    asio::ip::address_v6::bytes_type b{};
    b[0] = 0x01;
    b[13] = static_cast<std::uint8_t>(n >> 16);
    b[14] = static_cast<std::uint8_t>(n >> 8);
    b[15] = static_cast<std::uint8_t>(n);
    return Direccion(asio::ip::address_v6(b), 1);
  }
  asio::ip::address_v4::bytes_type b{0, static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                                     static_cast<std::uint8_t>(n)};
  return Direccion(asio::ip::address_v4(b), 1);
}

Direccion ViasRelay::local() const { return con_numero(1); }

bool ViasRelay::es_via(const Direccion& d) {
  const auto ip = d.address();
  if (ip.is_v4()) return ip.to_v4().to_bytes()[0] == 0 && !ip.is_unspecified();
  const auto b = ip.to_v6().to_bytes();
  return b[0] == 0x01 && std::all_of(b.begin() + 1, b.begin() + 8, [](std::uint8_t x) { return x == 0; });
}

void ViasRelay::hacer_sitio() {
  while (por_direccion_.size() >= MAX_VIAS) {
    auto vieja = std::min_element(por_direccion_.begin(), por_direccion_.end(),
                                  [](const auto& a, const auto& b) { return a.second.turno < b.second.turno; });
    // The reverse entry goes first, because its key is read through the iterator that the next
    // line invalidates.
    por_via_.erase({vieja->second.via.relay, vieja->second.via.id});
    por_direccion_.erase(vieja);
  }
}

Direccion ViasRelay::direccion(std::size_t relay, const IdEquipo& id) {
  if (auto it = por_via_.find({relay, id}); it != por_via_.end()) {
    por_direccion_[it->second].turno = ++turno_;
    return it->second;
  }
  hacer_sitio();
  Direccion d;
  // Numbers run from 2 to 16777215 and then wrap to 2, which leaves 1 to local(). After a wrap a
  // number can still be in use, so it is skipped; with at most 1023 entries left by hacer_sitio, a
  // free one turns up.
  do {
    d = con_numero(siguiente_);
    siguiente_ = siguiente_ + 1 >= NUMEROS ? 2 : siguiente_ + 1;
  } while (por_direccion_.contains(d));
  por_direccion_[d] = Uso{Via{relay, id}, ++turno_};
  por_via_[{relay, id}] = d;
  return d;
}

std::optional<Via> ViasRelay::via(const Direccion& d) {
  auto it = por_direccion_.find(d);
  if (it == por_direccion_.end()) return std::nullopt;
  it->second.turno = ++turno_;
  return it->second.via;
}

std::array<std::uint8_t, LARGO_SONDEO> sondeo(TipoSondeo tipo, const IdEquipo& id) {
  std::array<std::uint8_t, LARGO_SONDEO> s{};
  std::copy(MARCA.begin(), MARCA.end(), s.begin());
  s[7] = static_cast<std::uint8_t>(tipo);
  std::copy(id.begin(), id.end(), s.begin() + 8);
  return s;
}

std::optional<Sondeo> leer_sondeo(std::span<const std::uint8_t> d) {
  if (d.size() != LARGO_SONDEO || !std::equal(MARCA.begin(), MARCA.end(), d.begin())) return std::nullopt;
  // Checked before the cast, so that a Sondeo holds one of the two named types.
  if (d[7] != 1 && d[7] != 2) return std::nullopt;
  Sondeo s{static_cast<TipoSondeo>(d[7]), {}};
  std::copy(d.begin() + 8, d.end(), s.id.begin());
  return s;
}

}  // namespace nexo::detalle
