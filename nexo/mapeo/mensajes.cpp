/*
 * Builds and reads the NAT-PMP and PCP messages as plain bytes in network order, with no sockets
 * or state. Readers check length, version and operation before the fields that depend on them,
 * then return a grant or one of two kinds of error. A malformed or foreign reply is one kind; a
 * well-formed refusal is the other, marked by its category so that the caller can stop waiting on
 * a refusal and ignore the rest.
 */
#include "mapeo/mensajes.hpp"

#include <string>

namespace nexo::mapeo {

namespace {

constexpr std::uint8_t VERSION_PMP = 0;
constexpr std::uint8_t VERSION_PCP = 2;
constexpr std::uint8_t PMP_EXTERNA = 0;
constexpr std::uint8_t PMP_UDP = 1;
constexpr std::uint8_t PCP_MAP = 1;
constexpr std::uint8_t PCP_RESPUESTA = 0x80;
constexpr std::uint8_t PCP_VERSION_NO_ADMITIDA = 1;
constexpr std::uint8_t UDP = 17;
// The 24-byte header plus the MAP part: nonce 12, protocol 1, reserved 3, two ports 4 and address
// 16.
constexpr std::size_t LARGO_MAP_PCP = 24 + 36;

// Big-endian: bytes 0x1F 0x90 give 8080. Neither this nor u32 checks bounds, so the caller must
// have checked the length.
std::uint16_t u16(std::span<const std::uint8_t> d, std::size_t i) {
  return static_cast<std::uint16_t>((d[i] << 8) | d[i + 1]);
}
std::uint32_t u32(std::span<const std::uint8_t> d, std::size_t i) {
  // Widening before the shift matters: a byte of 0x80 or more, promoted to int, would reach the
  // sign bit when shifted by 24.
  return (std::uint32_t{d[i]} << 24) | (std::uint32_t{d[i + 1]} << 16) | (std::uint32_t{d[i + 2]} << 8) | d[i + 3];
}
void poner16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(static_cast<std::uint8_t>(x >> 8));
  v.push_back(static_cast<std::uint8_t>(x));
}
void poner32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  // Highest byte first: 7200 goes out as 00 00 1C 20.
  for (int i = 3; i >= 0; --i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
// IPv4 dentro de IPv6 (::ffff:a.b.c.d), como PCP lleva las direcciones.
void poner_mapeada(std::vector<std::uint8_t>& v, const asio::ip::address_v4& a) {
  v.insert(v.end(), 10, 0);
  v.push_back(0xff);
  v.push_back(0xff);
  const auto b = a.to_bytes();
  v.insert(v.end(), b.begin(), b.end());
}

tavro::Error malo(const char* protocolo, std::string texto) {
  return tavro::Error::mensaje(std::string("respuesta ") + protocolo + " inválida: " + texto);
}

// Una respuesta bien formada con un código de resultado distinto de 0.
tavro::Error negativa(std::string texto) { return tavro::Error::mensaje(std::move(texto), tavro::Categoria::rechazado); }

// Los códigos de resultado con nombre, para que el aviso diga algo.
std::string resultado_pmp(std::uint16_t r) {
  switch (r) {
    case 1: return "versión no admitida";
    case 2: return "no autorizado";
    case 3: return "fallo de red en la pasarela";
    case 4: return "sin recursos";
    case 5: return "operación no admitida";
    default: return "código " + std::to_string(r);
  }
}
// Code 1 has no name here because pcp_leer_mapeo handles it earlier as a gateway that speaks only
// NAT-PMP.
std::string resultado_pcp(std::uint8_t r) {
  switch (r) {
    case 2: return "no autorizado";
    case 3: return "petición mal formada";
    case 8: return "sin recursos";
    case 11: return "no se puede dar el puerto";
    case 13: return "sin la dirección pedida";
    default: return "código " + std::to_string(r);
  }
}

}  // namespace

std::vector<std::uint8_t> pmp_pedir_externa() { return {VERSION_PMP, PMP_EXTERNA}; }

// Twelve bytes, with two reserved zeros after the operation. A lifetime of 0 turns the request
// into a delete.
std::vector<std::uint8_t> pmp_pedir_mapeo(std::uint16_t interno, std::uint16_t externo_sugerido, std::uint32_t vida_s) {
  std::vector<std::uint8_t> v{VERSION_PMP, PMP_UDP, 0, 0};
  poner16(v, interno);
  poner16(v, externo_sugerido);
  poner32(v, vida_s);
  return v;
}

tavro::Resultado<asio::ip::address_v4> pmp_leer_externa(std::span<const std::uint8_t> d) {
  if (d.size() != 12) return malo("NAT-PMP", "largo " + std::to_string(d.size()));
  if (d[0] != VERSION_PMP || d[1] != 128 + PMP_EXTERNA) return malo("NAT-PMP", "no es la de la dirección externa");
  if (const auto r = u16(d, 2); r != 0) return negativa("la pasarela no dio su dirección externa: " + resultado_pmp(r));
  asio::ip::address_v4::bytes_type b{};
  // The address takes the last four bytes; bytes 4 to 7 are not read.
  std::copy(d.begin() + 8, d.begin() + 12, b.begin());
  return asio::ip::address_v4(b);
}

// Leaves the external address unset, since this reply does not carry it; the caller fills it in.
tavro::Resultado<Concedido> pmp_leer_mapeo(std::span<const std::uint8_t> d, std::uint16_t interno) {
  if (d.size() != 16) return malo("NAT-PMP", "largo " + std::to_string(d.size()));
  if (d[0] != VERSION_PMP || d[1] != 128 + PMP_UDP) return malo("NAT-PMP", "no es la de un mapeo UDP");
  if (const auto r = u16(d, 2); r != 0) return negativa("la pasarela no dio el mapeo: " + resultado_pmp(r));
  // Replies have no nonce in this protocol, so the internal port is what ties one to our request.
  if (u16(d, 8) != interno) return malo("NAT-PMP", "de otro puerto");
  Concedido c;
  c.puerto_externo = u16(d, 10);
  c.vida_s = u32(d, 12);
  // Port 0 is accepted only with lifetime 0, which describes a deleted mapping; with a life left
  // it would publish an address nobody can call.
  if (c.puerto_externo == 0 && c.vida_s != 0) return malo("NAT-PMP", "puerto externo 0");
  return c;
}

// Produces the 60 bytes of LARGO_MAP_PCP: 24 of header, ending in the client's address, and 36 of
// MAP. That address must be the one the packet leaves from, because a PCP gateway compares the
// two.
std::vector<std::uint8_t> pcp_pedir_mapeo(const asio::ip::address_v4& cliente, std::uint16_t interno,
                                          std::uint16_t externo_sugerido, std::uint32_t vida_s, const NoncePcp& nonce) {
  std::vector<std::uint8_t> v{VERSION_PCP, PCP_MAP, 0, 0};
  poner32(v, vida_s);
  poner_mapeada(v, cliente);
  v.insert(v.end(), nonce.begin(), nonce.end());
  v.push_back(UDP);
  v.insert(v.end(), 3, 0);
  poner16(v, interno);
  poner16(v, externo_sugerido);
  poner_mapeada(v, asio::ip::address_v4::any());  // la externa que la pasarela quiera
  return v;
}

tavro::Resultado<RespuestaPcp> pcp_leer_mapeo(std::span<const std::uint8_t> d, const NoncePcp& nonce,
                                              std::uint16_t interno) {
  RespuestaPcp r;
  // A NAT-PMP gateway answers with its own version 0, in a format without a nonce, so this comes
  // before the PCP checks. The result counts as a success with an empty grant: callers must look
  // at solo_pmp first.
  if (d.size() >= 2 && d[0] == VERSION_PMP) {
    r.solo_pmp = true;
    return r;
  }
  if (d.size() < 24) return malo("PCP", "corta");
  if (d[0] != VERSION_PCP) return malo("PCP", "versión " + std::to_string(d[0]));
  if (d[1] != (PCP_RESPUESTA | PCP_MAP)) return malo("PCP", "no es la de un MAP");
  // Checked before the full length and the nonce, so a reply made of the header alone is enough to
  // move on to NAT-PMP.
  if (d[3] == PCP_VERSION_NO_ADMITIDA) {
    r.solo_pmp = true;
    return r;
  }
  // From 60 to 1100 bytes in multiples of 4: 60 and 64 pass, 62 does not. Longer ones are allowed
  // because options may follow the MAP part, which is all that is read. The fixed offsets below
  // rely on this check.
  if (d.size() < LARGO_MAP_PCP || d.size() > 1100 || d.size() % 4 != 0) return malo("PCP", "largo " + std::to_string(d.size()));
  // La pasarela copia el nonce también en una negativa: una que no lo trae
  // es falsa o vieja, y no puede hacer que el mapeador se rinda.
  const auto m = d.subspan(24);
  if (!std::equal(nonce.begin(), nonce.end(), m.begin())) return malo("PCP", "de otro nonce");
  if (d[3] != 0) return negativa("la pasarela no dio el mapeo: " + resultado_pcp(d[3]));
  // Offsets within the MAP part: protocol at 12, internal port at 16, external port at 18, address
  // at 20.
  if (m[12] != UDP || u16(m, 16) != interno) return malo("PCP", "de otro puerto");
  // The lifetime is in the common header, hence d and not m.
  r.concedido.vida_s = u32(d, 4);
  r.concedido.puerto_externo = u16(m, 18);
  // Solo IPv4 dentro de IPv6: esta es la pasarela de un NAT de IPv4.
  const auto ip = m.subspan(20, 16);
  for (std::size_t i = 0; i < 10; ++i)
    if (ip[i] != 0) return malo("PCP", "dirección externa que no es IPv4");
  if (ip[10] != 0xff || ip[11] != 0xff) return malo("PCP", "dirección externa que no es IPv4");
  asio::ip::address_v4::bytes_type b{};
  std::copy(ip.begin() + 12, ip.end(), b.begin());
  r.concedido.externa = asio::ip::address_v4(b);
  if (r.concedido.puerto_externo == 0 && r.concedido.vida_s != 0) return malo("PCP", "puerto externo 0");
  return r;
}

// Lets por_pcp accept a refusal as the final answer instead of resending until the waits run out.
bool es_negativa(const tavro::Error& error) { return error.tiene_categoria(tavro::Categoria::rechazado); }

}  // namespace nexo::mapeo
