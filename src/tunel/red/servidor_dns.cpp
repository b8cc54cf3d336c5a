/*
 * Answers DNS questions about the network's own names, from the raw IPv6 packet to the raw reply.
 * The packet step checks headers and lengths, decodes the message, passes it on to have its code
 * and records chosen, and wraps the encoded result in new headers, with the checksum last. No
 * state is kept between calls; the zone is only read. A malformed packet gets silence, while a
 * readable question that cannot be resolved gets an error code.
 */
#include "tunel/red/servidor_dns.hpp"

#include <algorithm>

namespace tavro::red {

namespace {

// El mayor mensaje cuyo largo UDP (8 + mensaje) cabe en 16 bits.
constexpr std::size_t MAX_MENSAJE = 65527;
constexpr std::uint16_t PUERTO_DNS = 53;

dns::Registro registro(const dns::Nombre& nombre, std::uint16_t tipo, std::span<const std::uint8_t> datos) {
  dns::Registro r;
  r.nombre = nombre;
  r.tipo = tipo;
  r.clase = dns::CLASE_IN;
  r.ttl = TTL_DNS;
  r.datos.assign(datos.begin(), datos.end());
  return r;
}

// Network byte order; the caller must have checked that i + 1 is inside the span.
std::uint16_t leer16(std::span<const std::uint8_t> p, std::size_t i) {
  return static_cast<std::uint16_t>((p[i] << 8) | p[i + 1]);
}

void poner16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

}  // namespace

// For ANY, AAAA goes before A. An empty result is valid: the name exists but has no record of that
// type.
std::vector<dns::Registro> registros_dns(const dns::Nombre& nombre, const RegistroZona& r, std::uint16_t tipo) {
  std::vector<dns::Registro> s;
  const bool con_a = tipo == dns::TIPO_A || tipo == dns::TIPO_ANY;
  const bool con_aaaa = tipo == dns::TIPO_AAAA || tipo == dns::TIPO_ANY;
  if (con_aaaa && r.ipv6) s.push_back(registro(nombre, dns::TIPO_AAAA, *r.ipv6));
  if (con_a && r.ipv4) s.push_back(registro(nombre, dns::TIPO_A, *r.ipv4));
  return s;
}

dns::Mensaje responder_dns(const dns::Mensaje& q, const ZonaDns& zona) {
  dns::Mensaje a;
  a.id = q.id;
  // QR y RD copiado; el opcode de la respuesta es siempre 0 y RA nunca va.
  a.banderas = static_cast<std::uint16_t>(dns::QR | (q.banderas & dns::RD));
  a.preguntas = q.preguntas;
  if (q.edns) {
    a.edns.emplace();
    a.edns->tamano_udp = TAMANO_UDP_EDNS;
  }
  // The order decides which error wins: an unsupported EDNS version is reported even if the opcode
  // is also wrong. The question is read only once there is exactly one, and AA is set only for
  // names inside the domain.
  auto codigo = [&]() -> std::uint16_t {
    if (q.edns && q.edns->version != 0) return dns::BADVERS;
    if (q.opcode() != 0) return dns::NOTIMP;
    if (q.preguntas.size() != 1) return dns::FORMERR;
    if (!zona.dominio) return dns::REFUSED;
    const auto& p = q.preguntas.front();
    if (!dns::dentro_de(p.nombre, *zona.dominio)) return dns::REFUSED;
    a.banderas |= dns::AA;
    if (const auto* r = zona.buscar(p.nombre)) {
      a.respuestas = registros_dns(p.nombre, *r, p.tipo);
      return dns::NOERROR;
    }
    return dns::iguales(p.nombre, *zona.dominio) ? dns::NOERROR : dns::NXDOMAIN;
  }();
  a.poner_rcode(codigo);
  return a;
}

std::uint16_t suma_udp_ipv6(const std::array<std::uint8_t, 16>& origen, const std::array<std::uint8_t, 16>& destino,
                            std::span<const std::uint8_t> udp) {
  std::uint64_t suma = 0;
  auto palabras = [&suma](std::span<const std::uint8_t> b) {
    std::size_t i = 0;
    for (; i + 1 < b.size(); i += 2) suma += static_cast<std::uint64_t>((b[i] << 8) | b[i + 1]);
    if (i < b.size()) suma += static_cast<std::uint64_t>(b[i]) << 8;  // el byte impar es el alto
  };
  palabras(origen);
  palabras(destino);
  // The pseudo-header carries the length in 32 bits, added here as two 16-bit words.
  suma += udp.size() >> 16;
  suma += udp.size() & 0xFFFF;
  suma += 17;
  // La cabecera UDP va con la suma a cero: se salta el campo.
  palabras(udp.subspan(0, 6));
  palabras(udp.subspan(8));
  while (suma >> 16) suma = (suma & 0xFFFF) + (suma >> 16);
  const auto c = static_cast<std::uint16_t>(~suma & 0xFFFF);
  return c == 0 ? 0xFFFF : c;
}

std::optional<std::vector<std::uint8_t>> responder_paquete_dns(std::span<const std::uint8_t> p, const ZonaDns& zona) {
  // The size test goes first so that the header bytes can be read. UDP must follow the IPv6 header
  // directly.
  if (p.size() < 40 || (p[0] >> 4) != 6 || p[6] != 17) return std::nullopt;
  const std::size_t carga = leer16(p, 4);
  // At least 8 bytes of payload make the UDP header at offsets 40 to 47 readable.
  if (carga + 40 > p.size() || carga < 8) return std::nullopt;
  const std::size_t largo_udp = leer16(p, 44);
  if (largo_udp < 8 || largo_udp > carga || leer16(p, 42) != PUERTO_DNS) return std::nullopt;
  auto q = dns::decodificar(p.subspan(48, largo_udp - 8));
  // Replying to replies could keep two servers answering each other forever.
  if (!q || q->es_respuesta()) return std::nullopt;
  auto m = dns::codificar(responder_dns(*q, zona));
  if (!m || m->size() > MAX_MENSAJE) return std::nullopt;

  // Starts at zero, so the traffic class and flow label need no writing.
  std::vector<std::uint8_t> r(48 + m->size());
  const auto udp = static_cast<std::uint16_t>(8 + m->size());
  r[0] = 0x60;
  poner16(&r[4], udp);
  r[6] = 17;
  r[7] = 64;
  std::array<std::uint8_t, 16> origen{}, destino{};
  std::copy_n(p.begin() + 24, 16, origen.begin());   // el servidor: el destino de la pregunta
  std::copy_n(p.begin() + 8, 16, destino.begin());   // quien preguntó
  std::copy(origen.begin(), origen.end(), r.begin() + 8);
  std::copy(destino.begin(), destino.end(), r.begin() + 24);
  poner16(&r[40], leer16(p, 42));
  poner16(&r[42], leer16(p, 40));
  poner16(&r[44], udp);
  std::copy(m->begin(), m->end(), r.begin() + 48);
  // Goes last because it covers the ports, length and message already written.
  poner16(&r[46], suma_udp_ipv6(origen, destino, std::span<const std::uint8_t>(r).subspan(40)));
  return r;
}

}  // namespace tavro::red
