/*
 * Turns relay frames and their bodies into bytes and back. A frame is one type byte, a two-byte
 * length with the high byte first, and the body. LectorTramas rebuilds frames from pieces of any
 * size: the caller feeds it with anadir and takes each finished frame with tomar before the next
 * can start. The body readers then check lengths before copying and report bad input as an error
 * value.
 */
#include "relay_trama.hpp"

#include <algorithm>
#include <cstring>

namespace nexo::relay {

using tavro::Error;

// The length field has 16 bits, so the body must not pass 65535 bytes. A body of 300 writes 1 and
// 44, since 1 * 256 + 44 = 300.
std::vector<std::uint8_t> codificar(TipoTrama tipo, std::span<const std::uint8_t> cuerpo) {
  std::vector<std::uint8_t> t;
  t.reserve(CABECERA + cuerpo.size());
  t.push_back(static_cast<std::uint8_t>(tipo));
  t.push_back(static_cast<std::uint8_t>(cuerpo.size() >> 8));
  t.push_back(static_cast<std::uint8_t>(cuerpo.size()));
  t.insert(t.end(), cuerpo.begin(), cuerpo.end());
  return t;
}

// Returns how many bytes it took, which may be fewer than given: it stops at the end of one frame,
// and the caller offers the rest again after tomar. While a finished frame waits, it takes 0.
tavro::Resultado<std::size_t> LectorTramas::anadir(std::span<const std::uint8_t> datos) {
  if (roto_) return Error::mensaje("el flujo de tramas ya falló");
  if (lista_) return std::size_t{0};
  std::size_t tomados = 0;
  while (en_cabecera_ < CABECERA && tomados < datos.size()) cabecera_[en_cabecera_++] = datos[tomados++];
  if (en_cabecera_ < CABECERA) return tomados;
  // The header is judged once per frame; later pieces of the same body skip this, or falta_ would
  // start over.
  if (!en_cuerpo_) {
    en_cuerpo_ = true;
    const auto tipo = cabecera_[0];
    const std::size_t largo = (std::size_t{cabecera_[1]} << 8) | cabecera_[2];
    if (tipo == 0 || tipo > TIPO_MAXIMO) {
      roto_ = true;
      return Error::mensaje("tipo de trama desconocido " + std::to_string(tipo));
    }
    // Checked before the reserve, so an announced length over the limit allocates nothing.
    if (largo > maximo_) {
      roto_ = true;
      return Error::mensaje("trama de " + std::to_string(largo) + " bytes: el tope es " + std::to_string(maximo_));
    }
    actual_.tipo = static_cast<TipoTrama>(tipo);
    actual_.cuerpo.reserve(largo);
    falta_ = largo;
  }
  const auto n = std::min(falta_, datos.size() - tomados);
  actual_.cuerpo.insert(actual_.cuerpo.end(), datos.begin() + static_cast<std::ptrdiff_t>(tomados),
                        datos.begin() + static_cast<std::ptrdiff_t>(tomados + n));
  tomados += n;
  falta_ -= n;
  // An empty body has nothing missing, so its frame is ready as soon as the header is complete.
  if (falta_ == 0) lista_ = true;
  return tomados;
}

// Leaves the reader at the start of a new header. It does not clear roto_: after a bad header,
// anadir keeps failing.
Trama LectorTramas::tomar() {
  Trama t = std::move(actual_);
  actual_ = {};
  lista_ = false;
  en_cabecera_ = 0;
  falta_ = 0;
  en_cuerpo_ = false;
  return t;
}

void poner_direccion(std::vector<std::uint8_t>& b, const Direccion& d) {
  const auto ip = d.address();
  if (ip.is_v4()) {
    b.push_back(4);
    const auto x = ip.to_v4().to_bytes();
    b.insert(b.end(), x.begin(), x.end());
  } else {
    b.push_back(6);
    const auto x = ip.to_v6().to_bytes();
    b.insert(b.end(), x.begin(), x.end());
  }
  b.push_back(static_cast<std::uint8_t>(d.port() >> 8));
  b.push_back(static_cast<std::uint8_t>(d.port()));
}

void poner_direcciones(std::vector<std::uint8_t>& b, std::span<const Direccion> ds) {
  // Addresses past the limit are dropped, so the count matches what follows and leer_direcciones
  // accepts it.
  const auto n = std::min(ds.size(), MAX_DIRECCIONES);
  b.push_back(static_cast<std::uint8_t>(n));
  for (std::size_t i = 0; i < n; ++i) poner_direccion(b, ds[i]);
}

// Moves c past the address only on success, so calls can be chained. It takes 7 bytes for IPv4 (1
// + 4 + 2) and 19 for IPv6.
tavro::Resultado<Direccion> leer_direccion(std::span<const std::uint8_t>& c) {
  if (c.empty()) return Error::mensaje("falta la dirección");
  const auto familia = c[0];
  const std::size_t largo_ip = familia == 4 ? 4 : familia == 6 ? 16 : 0;
  if (largo_ip == 0) return Error::mensaje("familia de dirección desconocida");
  if (c.size() < 1 + largo_ip + 2) return Error::mensaje("dirección cortada");
  asio::ip::address ip;
  if (familia == 4) {
    asio::ip::address_v4::bytes_type x;
    std::memcpy(x.data(), c.data() + 1, 4);
    ip = asio::ip::address_v4(x);
  } else {
    asio::ip::address_v6::bytes_type x;
    std::memcpy(x.data(), c.data() + 1, 16);
    ip = asio::ip::address_v6(x);
  }
  const auto puerto = static_cast<std::uint16_t>((c[1 + largo_ip] << 8) | c[2 + largo_ip]);
  c = c.subspan(3 + largo_ip);
  return Direccion(ip, puerto);
}

tavro::Resultado<std::vector<Direccion>> leer_direcciones(std::span<const std::uint8_t> c) {
  if (c.empty()) return Error::mensaje("falta la cuenta de direcciones");
  const std::size_t n = c[0];
  if (n > MAX_DIRECCIONES) return Error::mensaje("demasiadas direcciones");
  c = c.subspan(1);
  std::vector<Direccion> ds;
  ds.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    TAVRO_PROBAR(auto d, leer_direccion(c));
    ds.push_back(d);
  }
  // The count must account for the whole body.
  if (!c.empty()) return Error::mensaje("bytes de más tras las direcciones");
  return ds;
}

std::vector<std::uint8_t> cuerpo_prueba(const Prueba& p) {
  std::vector<std::uint8_t> b(p.id.begin(), p.id.end());
  b.insert(b.end(), p.firma.begin(), p.firma.end());
  return b;
}

tavro::Resultado<Prueba> leer_prueba(std::span<const std::uint8_t> c) {
  if (c.size() != 32 + LARGO_FIRMA) return Error::mensaje("prueba de largo inválido");
  Prueba p;
  std::memcpy(p.id.data(), c.data(), 32);
  std::memcpy(p.firma.data(), c.data() + 32, LARGO_FIRMA);
  return p;
}

std::vector<std::uint8_t> cuerpo_bienvenida(const Bienvenida& b) {
  std::vector<std::uint8_t> c;
  poner_direccion(c, b.vista);
  c.insert(c.end(), b.ficha.begin(), b.ficha.end());
  c.push_back(static_cast<std::uint8_t>(b.puerto_udp >> 8));
  c.push_back(static_cast<std::uint8_t>(b.puerto_udp));
  return c;
}

tavro::Resultado<Bienvenida> leer_bienvenida(std::span<const std::uint8_t> c) {
  Bienvenida b;
  TAVRO_PROBAR(b.vista, leer_direccion(c));
  // leer_direccion has already moved c, so only the ficha and the port remain to be measured.
  if (c.size() != LARGO_FICHA + 2) return Error::mensaje("ficha de largo inválido");
  std::memcpy(b.ficha.data(), c.data(), LARGO_FICHA);
  b.puerto_udp = static_cast<std::uint16_t>((c[LARGO_FICHA] << 8) | c[LARGO_FICHA + 1]);
  return b;
}

std::vector<std::uint8_t> cuerpo_con_id(const IdEquipo& id, std::span<const std::uint8_t> resto) {
  std::vector<std::uint8_t> b(id.begin(), id.end());
  b.insert(b.end(), resto.begin(), resto.end());
  return b;
}

tavro::Resultado<ConId> leer_con_id(std::span<const std::uint8_t> c) {
  if (c.size() < 32) return Error::mensaje("falta el id");
  ConId r;
  std::memcpy(r.id.data(), c.data(), 32);
  // This is a view into the caller's bytes, not a copy: they must outlive the result.
  r.resto = c.subspan(32);
  return r;
}

// Whoever signs and whoever verifies must build the same bytes, prefix first, or the signature
// will not match.
std::vector<std::uint8_t> mensaje_a_firmar(std::span<const std::uint8_t> reto) {
  std::vector<std::uint8_t> m(PREFIJO_FIRMA.begin(), PREFIJO_FIRMA.end());
  m.insert(m.end(), reto.begin(), reto.end());
  return m;
}

}  // namespace nexo::relay
