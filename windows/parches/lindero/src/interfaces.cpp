// La parte común del estado de las interfaces: montarlo desde un listado, las
// direcciones locales, la igualdad y la prueba de cambio mayor.

#include "lindero/interfaces.hpp"

#include <algorithm>

namespace lindero::interfaces {

namespace {

// Familia primero (IPv4 antes), luego los bytes como número sin signo.
bool menor_direccion(const asio::ip::address& a, const asio::ip::address& b) {
  if (a.is_v4() != b.is_v4()) return a.is_v4();
  if (a.is_v4()) return a.to_v4().to_bytes() < b.to_v4().to_bytes();
  return a.to_v6().to_bytes() < b.to_v6().to_bytes();
}

// Tests the first two bytes only. With the default second pair the check is 0 == 0 and the first
// byte decides alone. b0 and b1 must come already masked, or nothing matches.
bool en_red_v4(const asio::ip::address_v4& a, std::uint8_t b0, std::uint8_t mascara0, std::uint8_t b1 = 0,
               std::uint8_t mascara1 = 0) {
  const auto b = a.to_bytes();
  return (b[0] & mascara0) == b0 && (b[1] & mascara1) == b1;
}

bool es_enlace_local_v4(const asio::ip::address_v4& a) { return en_red_v4(a, 169, 0xFF, 254, 0xFF); }
bool es_bucle_v4(const asio::ip::address_v4& a) { return a.to_bytes()[0] == 127; }
// The mask keeps the high four bits: 239 & 0xF0 gives 224 and matches, 240 & 0xF0 gives 240 and
// does not.
bool es_multidifusion_v4(const asio::ip::address_v4& a) { return en_red_v4(a, 224, 0xF0); }
// Ten fixed bits: the second byte may go from 0x80 to 0xBF, so feb0:: matches and fec0:: does not.
bool es_enlace_local_v6(const asio::ip::address_v6& a) {
  const auto b = a.to_bytes();
  return b[0] == 0xFE && (b[1] & 0xC0) == 0x80;
}
// Dropping the low bit makes 0xFC and 0xFD both match.
bool es_unica_local_v6(const asio::ip::address_v6& a) { return (a.to_bytes()[0] & 0xFE) == 0xFC; }
// The top three bits must be 001, that is, a first byte from 0x20 to 0x3F.
bool es_global_v6(const asio::ip::address_v6& a) { return (a.to_bytes()[0] & 0xE0) == 0x20; }

// Filters what es_cambio_mayor looks at: a link-local, multicast or loopback address that comes or
// goes is not a major change by itself.
bool interesante(const RedIp& r) {
  if (const auto* v4 = std::get_if<RedIpv4>(&r))
    return !es_multidifusion_v4(v4->addr) && !es_enlace_local_v4(v4->addr) && !es_bucle_v4(v4->addr);
  const auto& a = std::get<RedIpv6>(r).addr;
  return !a.is_multicast() && !es_enlace_local_v6(a) && !a.is_loopback();
}

// Compares by position, so both lists must be in the same order. desde_listado sorts them; without
// that, the same addresses listed differently would pass for a change.
bool mismas_interesantes(const Interface& a, const Interface& b) {
  std::vector<const RedIp*> x, y;
  for (const auto& r : a.addrs)
    if (interesante(r)) x.push_back(&r);
  for (const auto& r : b.addrs)
    if (interesante(r)) y.push_back(&r);
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (!(*x[i] == *y[i])) return false;
  return true;
}

// The addresses are left out: es_cambio_mayor adds mismas_interesantes for them, while operator==
// relies on local_addresses.
bool misma_interfaz(const Interface& a, const Interface& b) {
  return a.index == b.index && a.name == b.name && a.flags == b.flags && a.mac_addr == b.mac_addr;
}

void ordenar(std::vector<asio::ip::address>& v) { std::stable_sort(v.begin(), v.end(), menor_direccion); }

}  // namespace

// With equal sizes and unique names, finding each interface of a in b is enough and no reverse
// pass is needed. An fe80:: address that changes on an ordinary interface leaves the states equal,
// because direcciones_locales drops it.
bool operator==(const State& a, const State& b) {
  if (a.interfaces.size() != b.interfaces.size()) return false;
  for (const auto& [nombre, i] : a.interfaces) {
    const auto it = b.interfaces.find(nombre);
    if (it == b.interfaces.end() || !misma_interfaz(i, it->second)) return false;
  }
  return a.local_addresses == b.local_addresses && a.have_v6 == b.have_v6 && a.have_v4 == b.have_v4 &&
         a.is_expensive == b.is_expensive && a.default_route_interface == b.default_route_interface &&
         a.last_unsuspend == b.last_unsuspend;
}

Interface desde_listado(const EntradaListado& e) {
  Interface i;
  i.name = e.nombre;
  i.index = e.index;
  i.flags = e.flags;
  // Only six-byte hardware addresses are kept; with another length, or none, mac_addr stays as it
  // was built.
  if (e.mac.size() == 6) {
    std::array<std::uint8_t, 6> m{};
    std::copy(e.mac.begin(), e.mac.end(), m.begin());
    i.mac_addr = m;
  }
  // Sorts copies, since the entry is const. IPv4 goes first and each family by its bytes, the
  // fixed order that mismas_interesantes needs.
  auto v4 = e.v4;
  auto v6 = e.v6;
  std::stable_sort(v4.begin(), v4.end(), [](const RedIpv4& a, const RedIpv4& b) { return a.addr.to_bytes() < b.addr.to_bytes(); });
  std::stable_sort(v6.begin(), v6.end(), [](const RedIpv6& a, const RedIpv6& b) { return a.addr.to_bytes() < b.addr.to_bytes(); });
  for (const auto& r : v4) i.addrs.emplace_back(r);
  for (const auto& r : v6) i.addrs.emplace_back(r);
  return i;
}

// Sorts the addresses of the interfaces that are up into groups and merges them at the end.
// Link-local IPv4 and unique local IPv6 wait in their own lists, because they count only if there
// is nothing better.
LocalAddresses direcciones_locales(std::span<const EntradaListado> listado) {
  std::vector<asio::ip::address> regular4, regular6, enlace4, unica6;
  LocalAddresses l;
  const auto poner_v4 = [&](const asio::ip::address_v4& a, std::uint32_t flags) {
    if ((flags & PUNTO_A_PUNTO) || es_bucle_v4(a)) l.loopback.emplace_back(a);
    else if (es_enlace_local_v4(a)) enlace4.emplace_back(a);
    else regular4.emplace_back(a);
  };
  for (const auto& e : listado) {
    if (!(e.flags & ARRIBA)) continue;
    for (const auto& r : e.v4) poner_v4(r.addr, e.flags);
    for (const auto& r : e.v6) {
      if (r.addr.is_v4_mapped()) {
        poner_v4(asio::ip::make_address_v4(asio::ip::v4_mapped, r.addr), e.flags);
        continue;
      }
      // El bit de punto a punto y no el de bucle: las del adaptador de bucle
      // llegan a `loopback` por sus propios rangos.
      if ((e.flags & PUNTO_A_PUNTO) || r.addr.is_loopback()) l.loopback.emplace_back(r.addr);
      else if (es_enlace_local_v6(r.addr)) continue;
      else if (es_unica_local_v6(r.addr)) unica6.emplace_back(r.addr);
      else regular6.emplace_back(r.addr);
    }
  }
  if (!regular4.empty() || !regular6.empty()) {
    l.regular = std::move(regular4);
    l.regular.insert(l.regular.end(), regular6.begin(), regular6.end());
  } else {
    l.regular = std::move(enlace4);
    l.regular.insert(l.regular.end(), unica6.begin(), unica6.end());
  }
  ordenar(l.regular);
  ordenar(l.loopback);
  return l;
}

State estado_de(std::span<const EntradaListado> listado, std::optional<std::string> por_defecto) {
  State s;
  s.local_addresses = direcciones_locales(listado);
  for (const auto& e : listado) {
    auto i = desde_listado(e);
    if (i.flags & ARRIBA) {
      for (const auto& r : i.addrs) {
        if (const auto* v4 = std::get_if<RedIpv4>(&r)) {
          if (!es_bucle_v4(v4->addr)) s.have_v4 = true;
        } else {
          const auto& a = std::get<RedIpv6>(r).addr;
          if (!a.is_loopback() && (es_global_v6(a) || es_unica_local_v6(a))) s.have_v6 = true;
        }
      }
    }
    // If two entries share a name the last one stays in the map, although the addresses of both
    // have already counted.
    s.interfaces.insert_or_assign(i.name, std::move(i));
  }
  s.default_route_interface = std::move(por_defecto);
  return s;
}

// Prefix length 0 marks a default route. The strict comparison keeps the first row on a tie:
// metrics 600, 100, 100 choose the second row.
std::optional<std::uint32_t> indice_por_defecto(std::span<const FilaRuta> tabla) {
  const FilaRuta* elegida = nullptr;
  for (const auto& f : tabla)
    if (f.prefijo == 0 && (!elegida || f.metrica < elegida->metrica)) elegida = &f;
  if (!elegida) return std::nullopt;
  return elegida->indice;
}

std::optional<std::string> nombre_de_indice(std::span<const EntradaListado> listado, std::uint32_t indice) {
  for (const auto& e : listado)
    if (e.index == indice) return e.nombre;
  return std::nullopt;
}

// Builds a reader and a whole state just for this field; whoever asks often does better to keep a
// LectorSistema.
std::optional<std::string> interfaz_por_defecto() { return LectorSistema().leer().default_route_interface; }

State estado_actual() { return LectorSistema().leer(); }

// Neither local_addresses nor last_unsuspend is looked at, so two states can differ under
// operator== without the change being major.
bool es_cambio_mayor(const State& viejo, const State& nuevo) {
  if (viejo.have_v6 != nuevo.have_v6 || viejo.have_v4 != nuevo.have_v4 || viejo.is_expensive != nuevo.is_expensive ||
      viejo.default_route_interface != nuevo.default_route_interface)
    return true;
  if (nuevo.interfaces.empty()) return !viejo.interfaces.empty();
  for (const auto& [nombre, i] : viejo.interfaces) {
    const auto it = nuevo.interfaces.find(nombre);
    if (it == nuevo.interfaces.end()) return true;
    if (!misma_interfaz(i, it->second) || !mismas_interesantes(i, it->second)) return true;
  }
  if (viejo.interfaces.empty()) return true;
  // The loop above only finds interfaces that left or changed; this one finds those that are new.
  for (const auto& [nombre, _] : nuevo.interfaces)
    if (!viejo.interfaces.contains(nombre)) return true;
  return false;
}

}  // namespace lindero::interfaces
