/*
 * Turns one DNS query into one reply without keeping state between calls. The question is parsed
 * first, with every read checked against the end of the message; then the header is rebuilt from
 * the query's own, and the result of the lookup decides the response code and the TXT records
 * appended. A malformed question gets a bare 12-byte header with an error code.
 */
#include "dns.hpp"

#include "tavro/hex.hpp"

namespace nexo::relay {

namespace {
constexpr std::uint16_t TIPO_TXT = 16;
constexpr std::uint16_t TIPO_ANY = 255;
constexpr std::uint16_t CLASE_IN = 1;
constexpr std::uint32_t TTL = 60;
constexpr std::size_t NOMBRE_MAXIMO = 255;

// Reads big-endian and checks nothing: the caller guarantees that i + 1 is inside d.
std::uint16_t leer16(std::span<const std::uint8_t> d, std::size_t i) {
  return static_cast<std::uint16_t>((d[i] << 8) | d[i + 1]);
}
void poner16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

// Labels after the second are ignored, which is what lets any zone follow the id.
std::optional<IdEquipo> id_de_etiquetas(const std::vector<std::string>& etiquetas) {
  if (etiquetas.size() < 2 || etiquetas[0].size() != 32 || etiquetas[1].size() != 32) return std::nullopt;
  auto bytes = tavro::de_hex(etiquetas[0] + etiquetas[1]);
  if (!bytes || bytes->size() != 32) return std::nullopt;
  IdEquipo id;
  std::copy(bytes->begin(), bytes->end(), id.begin());
  return id;
}
}  // namespace

std::string texto_direccion(const Direccion& d) {
  const auto ip = d.address();
  std::string s = ip.is_v6() ? "[" + ip.to_string() + "]" : ip.to_string();
  return s + ":" + std::to_string(d.port());
}

std::optional<std::vector<std::uint8_t>> responder_dns(std::span<const std::uint8_t> c, const BuscarDirecciones& buscar) {
  if (c.size() < 12) return std::nullopt;
  if (c[2] & 0x80) return std::nullopt;  // es una respuesta: no se contesta
  std::uint8_t rcode = 0;
  const auto opcode = (c[2] >> 3) & 0x0F;
  const auto preguntas = leer16(c, 4);
  std::size_t i = 12;
  std::vector<std::string> etiquetas;
  // Counts each label together with its length byte: four labels of 63 add up to 256 and are
  // rejected.
  std::size_t largo_nombre = 0;
  bool bien = opcode == 0 && preguntas == 1;
  while (bien) {
    if (i >= c.size()) { bien = false; break; }
    const std::size_t l = c[i];
    if (l == 0) { ++i; break; }
    // Sin punteros de compresión en la pregunta, y con los topes de DNS.
    if (l > 63 || i + 1 + l > c.size() || (largo_nombre += l + 1) > NOMBRE_MAXIMO) { bien = false; break; }
    etiquetas.emplace_back(reinterpret_cast<const char*>(c.data() + i + 1), l);
    for (auto& ch : etiquetas.back())
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    i += 1 + l;
  }
  std::uint16_t tipo = 0, clase = 0;
  if (bien && i + 4 <= c.size()) {
    tipo = leer16(c, i);
    clase = leer16(c, i + 2);
    i += 4;
  } else {
    bien = false;
  }
  std::vector<std::uint8_t> r(c.begin(), c.begin() + 12);
  // A plain query with RD set has 0x01 here and gets 0x85 back.
  r[2] = static_cast<std::uint8_t>(0x80 | (opcode << 3) | 0x04 | (c[2] & 0x01));  // QR, AA, RD copiado
  r[4] = r[5] = r[6] = r[7] = r[8] = r[9] = r[10] = r[11] = 0;
  if (!bien) {
    r[3] = opcode == 0 ? 1 : 4;  // FORMERR / NOTIMP
    return r;
  }
  r[5] = 1;
  // Copies the question's original bytes, not the lowercased labels, and leaves out whatever
  // followed it in the query.
  r.insert(r.end(), c.begin() + 12, c.begin() + static_cast<std::ptrdiff_t>(i));
  std::vector<Direccion> dirs;
  // A known id asked for with another type falls through every branch: code 0 and no records.
  if (clase != CLASE_IN) {
    rcode = 5;  // REFUSED
  } else if (auto id = id_de_etiquetas(etiquetas); !id) {
    rcode = 3;  // NXDOMAIN
  } else if (auto ds = buscar(*id); !ds) {
    rcode = 3;
  } else if (tipo == TIPO_TXT || tipo == TIPO_ANY) {
    dirs = std::move(*ds);
  }
  r[3] = rcode;
  r[7] = static_cast<std::uint8_t>(dirs.size());  // a lo sumo MAX_DIRECCIONES
  for (const auto& d : dirs) {
    const auto t = texto_direccion(d);
    // A compression pointer to offset 12, where the copied question's name starts.
    r.push_back(0xC0);
    r.push_back(12);
    poner16(r, TIPO_TXT);
    poner16(r, CLASE_IN);
    r.push_back(0); r.push_back(0); poner16(r, static_cast<std::uint16_t>(TTL));
    poner16(r, static_cast<std::uint16_t>(t.size() + 1));
    r.push_back(static_cast<std::uint8_t>(t.size()));
    r.insert(r.end(), t.begin(), t.end());
  }
  return r;
}

}  // namespace nexo::relay
