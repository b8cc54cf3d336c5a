/*
 * Turns neighbourhood messages into bytes and back. leer checks the magic and the type, fills
 * either the question or the announcement, and marks which part of the datagram is signed;
 * cuerpo_de, con_firma and escribir produce the same layout. Both directions must change together,
 * field by field. No signature is made or checked here: a_firmar only prepares the bytes for it.
 */
#include "descubrimiento/anuncio.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace nexo::descubrimiento {

namespace {

constexpr std::array<std::uint8_t, 4> MAGIA{'T', 'V', 'L', '1'};
// Part of the signed input but never sent. Changing a byte makes peers that still use the old
// prefix reject the signatures.
constexpr std::string_view PREFIJO_FIRMA = "tavro/nexo/vecindario/1\n";

// Lectura con el largo comprobado en cada paso: un datagrama corto o
// mentiroso se queda en un error y no lee fuera.
class Lector {
 public:
  explicit Lector(std::span<const std::uint8_t> d) : d_(d) {}
  bool bytes(std::span<std::uint8_t> destino) {
    // i_ never passes d_.size(), so the subtraction can't wrap. With 10 bytes, 8 of them read and
    // 4 wanted, 2 < 4 fails, and neither the position nor the destination changes.
    if (d_.size() - i_ < destino.size()) return false;
    std::memcpy(destino.data(), d_.data() + i_, destino.size());
    i_ += destino.size();
    return true;
  }
  bool u8(std::uint8_t& v) { return bytes(std::span(&v, 1)); }
  bool u16(std::uint16_t& v) {
    std::array<std::uint8_t, 2> b{};
    if (!bytes(b)) return false;
    // High byte first: 0x1F then 0x90 gives 0x1F90, port 8080.
    v = static_cast<std::uint16_t>((b[0] << 8) | b[1]);
    return true;
  }
  bool u64(std::uint64_t& v) {
    std::array<std::uint8_t, 8> b{};
    if (!bytes(b)) return false;
    v = 0;
    for (auto x : b) v = (v << 8) | x;
    return true;
  }
  std::size_t leidos() const { return i_; }
  bool al_final() const { return i_ == d_.size(); }

 private:
  std::span<const std::uint8_t> d_;
  std::size_t i_ = 0;
};

void poner_u16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(static_cast<std::uint8_t>(x >> 8));
  v.push_back(static_cast<std::uint8_t>(x));
}
void poner_u64(std::vector<std::uint8_t>& v, std::uint64_t x) {
  // Shifts go from 56 down to 0, the order in which Lector::u64 folds the bytes back.
  for (int i = 7; i >= 0; --i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
template <std::size_t N>
void poner(std::vector<std::uint8_t>& v, const std::array<std::uint8_t, N>& a) {
  v.insert(v.end(), a.begin(), a.end());
}

tavro::Error malo(std::string texto) { return tavro::Error::mensaje("mensaje del vecindario inválido: " + texto); }

}  // namespace

tavro::Resultado<Mensaje> leer(std::span<const std::uint8_t> datos) {
  // The limit works out at 78 bytes of header, 16 × 19 of addresses and 64 of signature: 446.
  if (datos.size() > LARGO_MAXIMO) return malo("demasiado largo");
  Lector l(datos);
  std::array<std::uint8_t, 4> magia{};
  std::uint8_t tipo = 0;
  if (!l.bytes(magia) || magia != MAGIA) return malo("no es de este protocolo");
  if (!l.u8(tipo)) return malo("sin tipo");
  Mensaje m;
  if (tipo == static_cast<std::uint8_t>(Tipo::pregunta)) {
    m.tipo = Tipo::pregunta;
    if (!l.bytes(m.pregunta.buscado) || !l.bytes(m.pregunta.azar)) return malo("pregunta corta");
    // A question is exactly 4 + 1 + 32 + 16 = 53 bytes, so one more byte is refused.
    if (!l.al_final()) return malo("bytes de más");
    return m;
  }
  // Checked on the raw byte, before the cast, so that Tipo only ever holds a known value.
  if (tipo != static_cast<std::uint8_t>(Tipo::anuncio) && tipo != static_cast<std::uint8_t>(Tipo::respuesta))
    return malo("tipo desconocido");
  m.tipo = static_cast<Tipo>(tipo);
  auto& a = m.anuncio;
  a.tipo = m.tipo;
  std::uint8_t n = 0;
  if (!l.bytes(a.id) || !l.u64(a.marca_ms) || !l.bytes(a.azar) || !l.bytes(a.eco) || !l.u8(n))
    return malo("cabecera corta");
  if (n > MAX_DIRECCIONES) return malo("demasiadas direcciones");
  a.direcciones.reserve(n);  // acotado arriba: a lo sumo 16
  for (std::uint8_t i = 0; i < n; ++i) {
    std::uint8_t familia = 0;
    std::uint16_t puerto = 0;
    if (!l.u8(familia)) return malo("dirección corta");
    if (familia == 4) {
      asio::ip::address_v4::bytes_type b{};
      if (!l.bytes(b) || !l.u16(puerto)) return malo("dirección corta");
      a.direcciones.emplace_back(asio::ip::address_v4(b), puerto);
    } else if (familia == 6) {
      asio::ip::address_v6::bytes_type b{};
      if (!l.bytes(b) || !l.u16(puerto)) return malo("dirección corta");
      a.direcciones.emplace_back(asio::ip::address_v6(b), puerto);
    } else {
      return malo("familia desconocida");
    }
    // cuerpo_de refuses port 0 too, which keeps the rule that whatever is read here can be written
    // again.
    if (puerto == 0) return malo("puerto 0");
  }
  // Taken before the signature is read, so it spans from the magic to the last address: with a
  // single IPv4 address, 78 + 7 = 85 bytes.
  const std::size_t largo_firmado = l.leidos();
  if (!l.bytes(a.firma)) return malo("sin firma");
  if (!l.al_final()) return malo("bytes de más");
  // A view into the caller's datagram, not a copy: that buffer must outlive any use of firmado.
  m.firmado = datos.first(largo_firmado);
  return m;
}

tavro::Resultado<std::vector<std::uint8_t>> cuerpo_de(const Anuncio& a) {
  // Keeps the count within its single byte and within what leer accepts.
  if (a.direcciones.size() > MAX_DIRECCIONES) return tavro::Error::mensaje("demasiadas direcciones para un anuncio");
  std::vector<std::uint8_t> v;
  // Leaves room for the signature as well, so con_firma can append it to the moved vector without
  // reallocating.
  v.reserve(LARGO_MAXIMO);
  v.insert(v.end(), MAGIA.begin(), MAGIA.end());
  v.push_back(static_cast<std::uint8_t>(a.tipo));
  poner(v, a.id);
  poner_u64(v, a.marca_ms);
  poner(v, a.azar);
  poner(v, a.eco);
  v.push_back(static_cast<std::uint8_t>(a.direcciones.size()));
  for (const auto& d : a.direcciones) {
    if (d.port() == 0) return tavro::Error::mensaje("una dirección de anuncio sin puerto");
    if (d.address().is_v4()) {
      v.push_back(4);
      poner(v, d.address().to_v4().to_bytes());
    } else {
      v.push_back(6);
      poner(v, d.address().to_v6().to_bytes());
    }
    poner_u16(v, d.port());
  }
  return v;
}

std::vector<std::uint8_t> con_firma(std::vector<std::uint8_t> cuerpo, const Firma& firma) {
  poner(cuerpo, firma);
  return cuerpo;
}

std::vector<std::uint8_t> escribir(const Pregunta& p) {
  std::vector<std::uint8_t> v(MAGIA.begin(), MAGIA.end());
  v.push_back(static_cast<std::uint8_t>(Tipo::pregunta));
  poner(v, p.buscado);
  poner(v, p.azar);
  return v;
}

std::vector<std::uint8_t> a_firmar(std::span<const std::uint8_t> cuerpo) {
  std::vector<std::uint8_t> v(PREFIJO_FIRMA.begin(), PREFIJO_FIRMA.end());
  v.insert(v.end(), cuerpo.begin(), cuerpo.end());
  return v;
}

}  // namespace nexo::descubrimiento
