/*
 * Turns WFP-style filters into nftables text and turns logged packets back into network events. A
 * session's table is created once, then lote_de_reescritura empties its chains and refills them
 * with one regla_de_filtro body per filter, in arbitration order. Blocking rules carry the filter
 * id and layer in their log prefix. When such a packet comes back, leer_prefijo recovers that pair
 * and datos_de_paquete uses the layer to decide which end of the packet is remote. Nothing here
 * keeps state between calls.
 */
#include "nft_reglas.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <set>
#include <vector>

namespace tavro::windows::nft {

namespace {

// Layers that are neither inbound nor outbound fall through to the forwarding chain.
const char* cadena_de_capa(CapaWfp capa) {
  if (capa_de_entrada(capa)) return "entrada";
  if (capa_de_salida(capa)) return "salida";
  return "reenvio";
}

Error no_admitida(std::string_view que, CapaWfp capa) {
  return Error::mensaje(fmt::format("nftables no admite {} en la capa {}", que, nombre_de_capa(capa)),
                        Categoria::entrada_invalida);
}

std::string rango(const RangoPuertos& r) {
  return r.desde == r.hasta ? fmt::format("{}", r.desde) : fmt::format("{}-{}", r.desde, r.hasta);
}

// Los rangos solapados o contiguos se unen: un conjunto anónimo de nftables
// no admite intervalos en conflicto.
std::vector<std::string> unir_rangos(std::vector<RangoPuertos> rs) {
  // Sorting by start means each range need only be compared with the last merged one. For example
  // 91-100, 80-90 and 443 become 80-100 and 443, since 91 is at most 90 + 1.
  std::sort(rs.begin(), rs.end(), [](auto& a, auto& b) { return a.desde < b.desde; });
  std::vector<RangoPuertos> unidos;
  for (const auto& r : rs) {
    if (!unidos.empty() && std::uint32_t{r.desde} <= std::uint32_t{unidos.back().hasta} + 1)
      unidos.back().hasta = std::max(unidos.back().hasta, r.hasta);
    else
      unidos.push_back(r);
  }
  std::vector<std::string> t;
  for (const auto& r : unidos) t.push_back(rango(r));
  return t;
}

// Several values become an anonymous set, so any one of them matches: "meta l4proto { 6, 17 }". A
// single value goes without braces. Callers must pass at least one value, as an empty list would
// yield an empty set.
std::string expresion(std::string_view campo, const std::vector<std::string>& valores) {
  if (valores.size() == 1) return fmt::format("{} {}", campo, valores[0]);
  return fmt::format("{} {{ {} }}", campo, fmt::join(valores, ", "));
}

}  // namespace

// The pid is padded to 16 hexadecimal digits: 4660 gives tavro_salidas_0000000000001234. The
// policy name ignores the pid.
std::string nombre_de_tabla(TipoSesion tipo, std::uint64_t pid) {
  return tipo == TipoSesion::politica ? "tavro_politica" : fmt::format("tavro_salidas_{:016x}", pid);
}

// Doubled braces are literal braces to fmt. The accept policy lets through whatever no rule
// decides, so only explicit drop rules block traffic here.
std::string lote_de_creacion(std::string_view t) {
  return fmt::format(
      "create table inet {0} {{ flags owner; }}\n"
      "add chain inet {0} entrada {{ type filter hook input priority filter; policy accept; }}\n"
      "add chain inet {0} salida {{ type filter hook output priority filter; policy accept; }}\n"
      "add chain inet {0} reenvio {{ type filter hook forward priority filter; policy accept; }}\n",
      t);
}

// Values of the same kind are alternatives, while different kinds must all match, because nftables
// requires every expression in a rule to hold. An outbound IPv4 filter that permits protocol 6 to
// remote port 443 gives "meta nfproto ipv4 meta l4proto 6", the port guard, "th dport 443" and
// "accept".
Resultado<std::string> regla_de_filtro(const FiltroWfp& f, std::uint64_t id) {
  TAVRO_COMPROBAR(validar_filtro(f));
  const CapaWfp capa = f.capa;
  const bool salida = capa_de_salida(capa);
  const char* ip = capa_es_v6(capa) ? "ip6" : "ip";

  // Valores por clase de condición, en el orden de la variante.
  std::array<std::vector<std::string>, std::variant_size_v<CondicionWfp>> valores;
  // Ports skip the duplicate check below and are merged by unir_rangos instead, which also absorbs
  // repeated ranges.
  std::array<std::vector<RangoPuertos>, 2> puertos;  // locales, remotos
  std::set<std::string> vistos;
  for (const auto& c : f.condiciones) {
    std::string v;
    if (const auto* x = std::get_if<condicion::InterfazLocal>(&c)) v = fmt::format("{}", x->luid);
    else if (const auto* x = std::get_if<condicion::InterfazFisicaDeLlegada>(&c)) v = fmt::format("{}", x->luid);
    else if (const auto* x = std::get_if<condicion::InterfazDeReenvio>(&c)) {
      if (!capa_de_reenvio(capa)) return no_admitida("la interfaz de reenvío", capa);
      v = fmt::format("{}", x->luid);
    } else if (const auto* x = std::get_if<condicion::DireccionRemota>(&c)) v = x->direccion.texto();
    else if (const auto* x = std::get_if<condicion::Protocolo>(&c)) v = fmt::format("{}", x->numero);
    else if (const auto* x = std::get_if<condicion::PuertosLocales>(&c)) { puertos[0].push_back(x->rango); continue; }
    else if (const auto* x = std::get_if<condicion::PuertosRemotos>(&c)) { puertos[1].push_back(x->rango); continue; }
    else if (const auto* x = std::get_if<condicion::Paquete>(&c)) {
      // El dueño del socket solo se conoce al salir.
      if (!salida) return no_admitida("el paquete AppContainer", capa);
      const auto uid = uid_de_sid(x->sid);
      if (!uid)
        return Error::mensaje("el paquete no es una cuenta de Linux: " + x->sid.texto_o_vacio(), Categoria::entrada_invalida);
      v = fmt::format("{}", *uid);
    }
    // The kind's index is part of the key, so interface 6 and protocol 6 do not collide, while a
    // repeated value is added once.
    if (vistos.insert(fmt::format("{}:{}", c.index(), v)).second) valores[c.index()].push_back(v);
  }

  // An inet table sees both IP families, so without this match a filter with no address would also
  // act on the other one.
  std::vector<std::string> partes{fmt::format("meta nfproto {}", capa_es_v6(capa) ? "ipv6" : "ipv4")};
  // Indexed by the position of each kind in CondicionWfp, so reordering that variant means
  // reordering this table and the address index tested below. Local and remote map to source and
  // destination by direction: a remote address is daddr on the way out and saddr otherwise.
  const char* campos[] = {
      salida ? "oif" : "iif",                  // InterfazLocal
      "iif",                                   // InterfazFisicaDeLlegada
      "oif",                                   // InterfazDeReenvio
      salida ? "daddr" : "saddr",              // DireccionRemota
      "meta l4proto",                          // Protocolo
      nullptr, nullptr,                        // puertos: aparte
      "meta skuid",                            // Paquete
  };
  for (std::size_t k = 0; k < valores.size(); ++k) {
    // This also skips the two port slots, whose field name is null; they stay empty because ports
    // are collected apart.
    if (valores[k].empty()) continue;
    const std::string campo = k == 3 ? fmt::format("{} {}", ip, campos[k]) : campos[k];
    partes.push_back(expresion(campo, valores[k]));
  }
  if (!puertos[0].empty() || !puertos[1].empty()) {
    // Sin esta guarda, `th` leería los bytes de un ICMP como si fueran puertos.
    partes.push_back("meta l4proto { 6, 17, 33, 132, 136 }");
    if (!puertos[0].empty()) partes.push_back(expresion(salida ? "th sport" : "th dport", unir_rangos(puertos[0])));
    if (!puertos[1].empty()) partes.push_back(expresion(salida ? "th dport" : "th sport", unir_rangos(puertos[1])));
  }
  // The log statement must come before drop, since a verdict ends the rule. Its prefix is what
  // leer_prefijo later parses.
  if (f.bloquear)
    partes.push_back(fmt::format("log prefix \"{}\" group {} drop", prefijo_de_rechazo(id, capa), GRUPO_NFLOG));
  else
    partes.push_back("accept");
  return fmt::format("{}", fmt::join(partes, " "));
}

// The first accept or drop ends a chain, so rule order decides which filter wins. One filter that
// cannot be expressed fails the whole batch, with its id added to the error, and no partial text
// is returned.
Resultado<std::string> lote_de_reescritura(std::string_view t, const std::map<std::uint64_t, FiltroWfp>& filtros) {
  // Holds pointers into filtros, which avoids copying filters and is valid because the map
  // outlives this call.
  std::vector<std::pair<std::uint64_t, const FiltroWfp*>> orden;
  for (const auto& [id, f] : filtros) orden.emplace_back(id, &f);
  std::sort(orden.begin(), orden.end(),
            [](const auto& a, const auto& b) { return antes_en_arbitraje(*a.second, a.first, *b.second, b.first); });
  std::string lote;
  // All chains are flushed before filters are added, so a chain left without filters still loses
  // its old rules and the conntrack rule comes first.
  for (const char* c : {"entrada", "salida", "reenvio"}) {
    lote += fmt::format("flush chain inet {} {}\n", t, c);
    // Como en las capas ALE, solo se autoriza el primer paquete de cada flujo:
    // las respuestas de lo ya autorizado pasan siempre, y lo que conntrack no
    // sigue (el descubrimiento de vecinos IPv6) no es una conexión.
    if (std::string_view(c) != "reenvio") lote += fmt::format("add rule inet {} {} ct state != new accept\n", t, c);
  }
  for (const auto& [id, f] : orden) {
    auto regla = regla_de_filtro(*f, id);
    if (!regla) return std::move(regla).error().contexto(fmt::format("filtro {}", id));
    lote += fmt::format("add rule inet {} {} {}\n", t, cadena_de_capa(f->capa), *regla);
  }
  return lote;
}

std::string prefijo_de_rechazo(std::uint64_t id, CapaWfp capa) {
  return fmt::format("tavro {} {}", id, static_cast<int>(capa));
}

// Accepts exactly the form written by prefijo_de_rechazo: "tavro 42 3" gives id 42 and layer 3.
// Empty numbers, trailing characters and layers above 5 give nullopt.
std::optional<Prefijo> leer_prefijo(std::string_view p) {
  if (!p.starts_with("tavro ")) return std::nullopt;
  p.remove_prefix(6);
  const auto blanco = p.find(' ');
  if (blanco == std::string_view::npos) return std::nullopt;
  std::uint64_t id = 0;
  unsigned capa = 0;
  const auto a = p.substr(0, blanco), b = p.substr(blanco + 1);
  if (std::from_chars(a.data(), a.data() + a.size(), id).ptr != a.data() + a.size() || a.empty()) return std::nullopt;
  if (std::from_chars(b.data(), b.data() + b.size(), capa).ptr != b.data() + b.size() || b.empty() || capa > 5)
    return std::nullopt;
  return Prefijo{id, static_cast<CapaWfp>(capa)};
}

// Returns nullopt for an empty packet, an unknown IP version or a truncated fixed header. A packet
// cut before its ports still yields an event, only without the local port and its flag.
std::optional<DatosEventoRed> datos_de_paquete(const Prefijo& pre, std::span<const std::uint8_t> ip) {
  if (ip.empty()) return std::nullopt;
  DatosEventoRed d;
  d.tipo = EVENTO_RECHAZO_CLASIFICACION;
  d.con_rechazo = true;
  d.id_filtro = pre.id;
  const bool salida = capa_de_salida(pre.capa);
  std::size_t l4 = 0;
  const int version = ip[0] >> 4;
  if (version == 4) {
    if (ip.size() < 20) return std::nullopt;
    // The low nibble counts 32-bit words: a first byte of 0x45 means 5 * 4 = 20 header bytes.
    const std::size_t ihl = std::size_t(ip[0] & 0x0F) * 4;
    const std::size_t o = salida ? 16 : 12;
    d.remota_v4 = (std::uint32_t{ip[o]} << 24) | (std::uint32_t{ip[o + 1]} << 16) | (std::uint32_t{ip[o + 2]} << 8) |
                  ip[o + 3];
    d.protocolo = ip[9];
    l4 = ihl;
  } else if (version == 6) {
    if (ip.size() < 40) return std::nullopt;
    d.ip_v6 = true;
    const std::size_t o = salida ? 24 : 8;
    std::copy_n(ip.begin() + o, 16, d.remota_v6.begin());
    d.protocolo = ip[6];  // cabeceras de extensión: se toma la siguiente tal cual
    l4 = 40;
  } else {
    return std::nullopt;
  }
  d.banderas = BANDERA_VERSION_IP | BANDERA_DIRECCION_REMOTA | BANDERA_PROTOCOLO;
  const bool con_puertos = d.protocolo == 6 || d.protocolo == 17 || d.protocolo == 132 || d.protocolo == 136 ||
                           d.protocolo == 33;
  if (con_puertos && ip.size() >= l4 + 4) {
    // The source port comes first, then the destination port; the local one is the source only on
    // the way out.
    const std::size_t o = l4 + (salida ? 0 : 2);
    d.puerto_local = static_cast<std::uint16_t>((ip[o] << 8) | ip[o + 1]);
    d.banderas |= BANDERA_PUERTO_LOCAL;
  }
  return d;
}

std::optional<std::uint32_t> uid_de_sid(const Sid& sid) {
  // La inversa de `sid_de_usuario_unix`: SYSTEM es el uid 0 y S-1-22-1-uid los demás.
  if (sid == sid_de_usuario_unix(0)) return 0u;
  const auto s = sid.bytes();
  // Two subauthorities make a SID of 8 + 2 * 4 = 16 bytes. The authority is big-endian in bytes 2
  // to 7, so 22 sits in the last one, while subauthorities are little-endian.
  if (s.size() != 16 || s[0] != 1 || s[1] != 2) return std::nullopt;
  for (int k = 2; k < 7; ++k)
    if (s[k] != 0) return std::nullopt;
  if (s[7] != 22) return std::nullopt;
  auto le32 = [&](std::size_t o) {
    return std::uint32_t{s[o]} | (std::uint32_t{s[o + 1]} << 8) | (std::uint32_t{s[o + 2]} << 16) |
           (std::uint32_t{s[o + 3]} << 24);
  };
  if (le32(8) != 1) return std::nullopt;
  const auto uid = le32(12);
  // Requires the same form that sid_de_usuario_unix produces. S-1-22-1-0 is thus rejected unless
  // it is that function's form for uid 0, which was compared first.
  if (!(sid == sid_de_usuario_unix(uid))) return std::nullopt;
  return uid;
}

}  // namespace tavro::windows::nft
