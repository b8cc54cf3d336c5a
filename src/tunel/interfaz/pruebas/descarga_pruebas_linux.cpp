// Trocear los supersegmentos que entrega el núcleo y juntar los segmentos que
// se le escriben: las sumas se comprueban con una cuenta propia de la prueba,
// byte a byte, y los trozos vuelven a dar los datos de partida.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tunel/interfaz/descarga_linux.hpp"

namespace tavro::interfaz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bits of the flags byte, the one at offset 13 of the TCP header. They are combined with OR: ACK |
// PSH is 0x18.
constexpr std::uint8_t FIN = 0x01, SYN = 0x02, PSH = 0x08, ACK = 0x10, CWR = 0x80;

// Network order, high byte first: 0x12, 0x34 gives 0x1234. Nothing checks the range, so en + 1
// must be inside the vector.
std::uint16_t leer16(const Bytes& b, std::size_t en) { return static_cast<std::uint16_t>(b[en] << 8 | b[en + 1]); }
std::uint32_t leer32(const Bytes& b, std::size_t en) {
  return static_cast<std::uint32_t>(leer16(b, en)) << 16 | leer16(b, en + 2);
}
void poner16(Bytes& b, std::size_t en, std::uint16_t v) {
  b[en] = static_cast<std::uint8_t>(v >> 8);
  b[en + 1] = static_cast<std::uint8_t>(v);
}
void poner32(Bytes& b, std::size_t en, std::uint32_t v) {
  poner16(b, en, static_cast<std::uint16_t>(v >> 16));
  poner16(b, en + 2, static_cast<std::uint16_t>(v));
}

// La suma de Internet contada a mano, palabra a palabra.
std::uint32_t cuenta(const std::uint8_t* p, std::size_t n, std::uint32_t s = 0) {
  // Carries pile up in the upper half of s and are folded later by pliegue. Even 65535 bytes add
  // less than 2^31, so 32 bits are enough.
  for (std::size_t k = 0; k + 1 < n; k += 2) s += static_cast<std::uint32_t>(p[k] << 8 | p[k + 1]);
  // An odd last byte counts as the high half of a word padded with zero: 01 02 03 adds 0x0102 +
  // 0x0300 = 0x0402. When sums are chained through s, only the last stretch may therefore be odd.
  if (n % 2) s += static_cast<std::uint32_t>(p[n - 1] << 8);
  return s;
}
// Adds the carries back in until 16 bits remain: 0x1fffe becomes 0xfffe + 1 = 0xffff. Data summed
// together with its own correct checksum folds to 0xffff, and the complement of the fold is what
// gets written in a header.
std::uint16_t pliegue(std::uint32_t s) {
  while (s >> 16) s = (s & 0xffff) + (s >> 16);
  return static_cast<std::uint16_t>(s);
}

// The high nibble is the version. IPv4 gives its header length in 4-byte words in the low nibble,
// so 0x45 means 20 bytes; IPv6 is taken as its fixed 40, without extension headers. The packet
// must not be empty.
std::size_t largo_ip(const Bytes& p) { return (p[0] >> 4) == 6 ? 40 : static_cast<std::size_t>(p[0] & 15) * 4; }

// Sum of the pseudo-header: both addresses (32 bytes from offset 8 in IPv6, 8 bytes from offset 12
// in IPv4), the protocol and the transport length. The length comes from the real size of the
// vector, not from the IP header, so a packet whose length field disagrees with its size is still
// summed in full.
std::uint32_t pseudo(const Bytes& p, std::uint8_t protocolo) {
  const bool v6 = (p[0] >> 4) == 6;
  const std::size_t l4 = p.size() - largo_ip(p);
  std::uint32_t s = v6 ? cuenta(&p[8], 32) : cuenta(&p[12], 8);
  return s + protocolo + static_cast<std::uint32_t>(l4 >> 16) + static_cast<std::uint32_t>(l4 & 0xffff);
}

// IPv6 has no header checksum, so there is nothing to check and it counts as good.
bool suma_ip_bien(const Bytes& p) { return (p[0] >> 4) == 6 || pliegue(cuenta(p.data(), largo_ip(p))) == 0xffff; }
bool suma_l4_bien(const Bytes& p, std::uint8_t protocolo = 6) {
  const std::size_t ip = largo_ip(p);
  return pliegue(cuenta(&p[ip], p.size() - ip, pseudo(p, protocolo))) == 0xffff;
}

// The fields segmento turns into a packet. opciones must be a multiple of 4, since the header
// length is written in words; the usual 12 make a 32-byte TCP header, hence the 52 bytes of IPv4
// headers expected further down. id is only used in IPv4.
struct Tcp {
  bool v6 = false;
  std::uint16_t origen = 40000, destino = 5201;
  std::uint32_t secuencia = 1000, ack = 77777;
  std::uint8_t banderas = ACK;
  std::uint16_t id = 100;
  std::size_t opciones = 12;  // NOP NOP y marca de tiempo
  std::uint8_t ultimo_byte_de_direccion = 2;
};

Bytes datos_de(std::size_t n, std::uint8_t semilla) {
  Bytes d(n);
  // k * 7 alone would repeat every 256 bytes; adding k >> 8 shifts each block by one, so data
  // copied from the wrong block shows up in the comparison.
  for (std::size_t k = 0; k < n; ++k) d[k] = static_cast<std::uint8_t>(semilla + k * 7 + (k >> 8));
  return d;
}

// Un segmento TCP con sus sumas bien.
Bytes segmento(const Tcp& t, const Bytes& datos) {
  const std::size_t ip = t.v6 ? 40 : 20, tcp = 20 + t.opciones;
  Bytes p(ip + tcp + datos.size(), 0);
  if (t.v6) {
    p[0] = 0x60;
    // IPv6 states the length without its 40-byte header, while IPv4 below states the total.
    poner16(p, 4, static_cast<std::uint16_t>(tcp + datos.size()));
    p[6] = 6;
    p[7] = 64;
    p[8] = 0xfd;
    p[23] = 1;
    p[24] = 0xfd;
    p[39] = t.ultimo_byte_de_direccion;
  } else {
    p[0] = 0x45;
    poner16(p, 2, static_cast<std::uint16_t>(p.size()));
    poner16(p, 4, t.id);
    p[6] = 0x40;  // DF
    p[8] = 64;
    p[9] = 6;
    p[12] = 10, p[15] = 1;
    p[16] = 10, p[19] = t.ultimo_byte_de_direccion;
    // Must come after the other IPv4 fields, and while the checksum field is still zero, because
    // it covers them all.
    poner16(p, 10, static_cast<std::uint16_t>(~pliegue(cuenta(p.data(), 20))));
  }
  poner16(p, ip, t.origen);
  poner16(p, ip + 2, t.destino);
  poner32(p, ip + 4, t.secuencia);
  poner32(p, ip + 8, t.ack);
  // Header length in words in the high nibble: 32 / 4 = 8 gives 0x80.
  p[ip + 12] = static_cast<std::uint8_t>(tcp / 4 << 4);
  p[ip + 13] = t.banderas;
  poner16(p, ip + 14, 501);
  for (std::size_t k = 0; k < t.opciones; ++k) p[ip + 20 + k] = k < 2 ? 1 : static_cast<std::uint8_t>(k == 2 ? 8 : k == 3 ? 10 : k);
  if (!datos.empty()) std::memcpy(&p[ip + tcp], datos.data(), datos.size());
  // Last of all, since it covers ports, flags, options and data, with its own field still zero.
  poner16(p, ip + 16, static_cast<std::uint16_t>(~pliegue(cuenta(&p[ip], p.size() - ip, pseudo(p, 6)))));
  return p;
}

Bytes copia(std::span<const std::uint8_t> s) { return Bytes(s.begin(), s.end()); }

// --- Trocear lo leído ---------------------------------------------------------

class Trocear : public ::testing::TestWithParam<bool> {};

TEST_P(Trocear, UnSupersegmentoDaTrozosConSusSumasYLosMismosDatos) {
  const bool v6 = GetParam();
  Tcp t;
  t.v6 = v6;
  t.secuencia = 0xfffff000;  // da la vuelta a medio camino
  // The identifier also wraps: the four IPv4 pieces carry 0xfffe, 0xffff, 0 and 1.
  t.id = 0xfffe;
  t.banderas = ACK | PSH | FIN | CWR;
  const auto datos = datos_de(5000, 3);
  auto super = segmento(t, datos);
  // El núcleo deja en la suma solo la pseudocabecera: la prueba pone basura.
  const std::size_t ip = v6 ? 40 : 20, cabeceras = ip + 32;
  poner16(super, ip + 16, 0x1234);
  CabeceraVirtio h{};
  h.flags = SUMA_PENDIENTE;
  h.gso_type = v6 ? GSO_TCPV6 : GSO_TCPV4;
  h.gso_size = 1400;
  h.hdr_len = static_cast<std::uint16_t>(cabeceras);
  h.csum_start = static_cast<std::uint16_t>(ip);
  h.csum_offset = 16;

  Segmentos s;
  ASSERT_EQ(desarmar(h, super, s), Lectura::troceado);
  // 5000 bytes in pieces of 1400 are three full ones and a last one of 800.
  ASSERT_EQ(s.cuantos(), 4u);
  Bytes juntos;
  for (std::size_t k = 0; k < s.cuantos(); ++k) {
    SCOPED_TRACE(k);
    const auto p = copia(s[k]);
    const bool ultimo = k + 1 == s.cuantos();
    ASSERT_EQ(p.size(), cabeceras + (ultimo ? 800 : 1400));
    if (v6) {
      EXPECT_EQ(leer16(p, 4), p.size() - 40);
    } else {
      EXPECT_EQ(leer16(p, 2), p.size());
      EXPECT_EQ(leer16(p, 4), static_cast<std::uint16_t>(0xfffe + k));
    }
    EXPECT_TRUE(suma_ip_bien(p));
    EXPECT_TRUE(suma_l4_bien(p));
    // The cast keeps 32 bits, as TCP does: the fourth piece starts at 0xfffff000 + 4200, which
    // wraps to 104.
    EXPECT_EQ(leer32(p, ip + 4), static_cast<std::uint32_t>(0xfffff000u + 1400 * k));
    EXPECT_EQ(leer32(p, ip + 8), t.ack);
    std::uint8_t esperadas = ACK;
    // CWR belongs only to the first piece, and PSH and FIN only to the last; a FIN on an earlier
    // piece would end the stream before its data.
    if (k == 0) esperadas |= CWR;
    if (ultimo) esperadas |= PSH | FIN;
    EXPECT_EQ(p[ip + 13], esperadas);
    // Las opciones van en cada trozo.
    EXPECT_TRUE(std::equal(p.begin() + static_cast<long>(ip + 20), p.begin() + static_cast<long>(cabeceras),
                           super.begin() + static_cast<long>(ip + 20)));
    juntos.insert(juntos.end(), p.begin() + static_cast<long>(cabeceras), p.end());
  }
  EXPECT_EQ(juntos, datos);
}

INSTANTIATE_TEST_SUITE_P(Familias, Trocear, ::testing::Bool(),
                         [](const auto& p) { return p.param ? std::string("ipv6") : std::string("ipv4"); });

TEST(CompletarSuma, LaSumaAMediasQuedaBienYUnaPosicionFueraSeRechaza) {
  for (const bool v6 : {false, true}) {
    Tcp t;
    t.v6 = v6;
    auto p = segmento(t, datos_de(777, 9));  // largo impar
    const std::size_t ip = v6 ? 40 : 20;
    // The folded pseudo-header sum is stored without complementing it. That is the half-done state
    // desarmar has to finish, in place, in p itself.
    poner16(p, ip + 16, pliegue(pseudo(p, 6)));
    CabeceraVirtio h{};
    h.flags = SUMA_PENDIENTE;
    h.csum_start = static_cast<std::uint16_t>(ip);
    h.csum_offset = 16;
    Segmentos s;
    ASSERT_EQ(desarmar(h, p, s), Lectura::entero);
    EXPECT_TRUE(suma_l4_bien(p)) << v6;

    // The checksum takes two bytes, so a field starting at the last byte runs one past the end.
    // The same position is reached first through csum_start and then through csum_offset, since it
    // is their sum that must fit.
    h.csum_start = static_cast<std::uint16_t>(p.size() - 1);
    h.csum_offset = 0;
    EXPECT_EQ(desarmar(h, p, s), Lectura::descartado);
    h.csum_start = 0;
    h.csum_offset = static_cast<std::uint16_t>(p.size() - 1);
    EXPECT_EQ(desarmar(h, p, s), Lectura::descartado);
  }
}

TEST(Trocear, LoQueNoCuadraSeDescarta) {
  Tcp t;
  const auto bueno = segmento(t, datos_de(3000, 1));
  struct Caso {
    const char* nombre;
    std::uint8_t gso;
    std::uint16_t mss;
    Bytes paquete;
  };
  // 20 bytes of IP and only 10 of TCP.
  Bytes corto(bueno.begin(), bueno.begin() + 30);  // la cabecera TCP no cabe
  Bytes opciones_fuera = bueno;
  opciones_fuera.resize(20 + 20);
  opciones_fuera[20 + 12] = 0xf0;  // dice 60 bytes de cabecera TCP
  Bytes udp = bueno;
  udp[9] = 17;
  Bytes fragmento = bueno;
  fragmento[6] = 0x20;  // más fragmentos
  const std::vector<Caso> casos = {
      {"sin tamaño de trozo", GSO_TCPV4, 0, bueno},
      {"familia cambiada", GSO_TCPV6, 1400, bueno},
      {"descarga desconocida", GSO_UDP, 1400, bueno},
      {"con ECN", GSO_TCPV4 | GSO_ECN, 1400, bueno},
      {"corto", GSO_TCPV4, 1400, corto},
      {"cabecera TCP fuera", GSO_TCPV4, 1400, opciones_fuera},
      {"no es TCP", GSO_TCPV4, 1400, udp},
      {"fragmento", GSO_TCPV4, 1400, fragmento},
      {"vacío", GSO_TCPV4, 1400, Bytes{}},
      {"trozo enorme", GSO_TCPV4, 65535, bueno},
  };
  // Copied, not referenced, because desarmar takes a packet it may write to.
  for (auto c : casos) {
    CabeceraVirtio h{};
    h.gso_type = c.gso;
    h.gso_size = c.mss;
    Segmentos s;
    EXPECT_EQ(desarmar(h, c.paquete, s), Lectura::descartado) << c.nombre;
  }
}

// --- Juntar lo escrito --------------------------------------------------------

std::vector<Bytes> seguidos(Tcp t, const std::vector<std::size_t>& largos, std::uint8_t ultimas = ACK | PSH) {
  std::vector<Bytes> r;
  for (std::size_t k = 0; k < largos.size(); ++k) {
    // Only the last segment gets the special flags. The sequence then advances by the data length
    // and the identifier by one: lengths of 1400 starting at 1000 give 1000, 2400, 3800.
    t.banderas = k + 1 == largos.size() ? ultimas : ACK;
    r.push_back(segmento(t, datos_de(largos[k], static_cast<std::uint8_t>(k))));
    t.secuencia += static_cast<std::uint32_t>(largos[k]);
    ++t.id;
  }
  return r;
}

// The views point into the vectors in ps, which must outlive them; do not pass a temporary.
std::vector<std::span<const std::uint8_t>> vistas(const std::vector<Bytes>& ps) {
  return std::vector<std::span<const std::uint8_t>>(ps.begin(), ps.end());
}

class Juntar : public ::testing::TestWithParam<bool> {};

TEST_P(Juntar, LosSegmentosSeguidosDeUnFlujoVanEnUnoYVuelvenATrocearseIguales) {
  Tcp t;
  t.v6 = GetParam();
  t.secuencia = 0xffffff00;
  // Only the last may be shorter: gso_size is 1400 for the whole group, and cutting 4700 bytes by
  // it gives 1400 three times and then 500.
  const auto ps = seguidos(t, {1400, 1400, 1400, 500});
  const auto v = vistas(ps);
  Agrupador a;
  const auto e = a.agrupar(v);
  ASSERT_EQ(e.size(), 1u);
  const std::size_t ip = t.v6 ? 40 : 20;
  EXPECT_EQ(e[0].cabecera.gso_type, t.v6 ? GSO_TCPV6 : GSO_TCPV4);
  EXPECT_EQ(e[0].cabecera.flags, SUMA_PENDIENTE);
  EXPECT_EQ(e[0].cabecera.gso_size, 1400);
  EXPECT_EQ(e[0].cabecera.hdr_len, ip + 32);
  EXPECT_EQ(e[0].cabecera.csum_start, ip);
  EXPECT_EQ(e[0].cabecera.csum_offset, 16);
  auto super = copia(e[0].paquete);
  ASSERT_EQ(super.size(), ip + 32 + 4700);
  EXPECT_TRUE(suma_ip_bien(super));
  EXPECT_EQ(super[ip + 13], ACK | PSH);
  // La suma a medias es la de la pseudocabecera: completada, vale.
  auto completo = super;
  ASSERT_TRUE(completar_suma(completo, ip, 16));
  EXPECT_TRUE(suma_l4_bien(completo));
  // Troceado como lo haría el núcleo, da los segmentos de partida.
  Segmentos s;
  ASSERT_EQ(desarmar(e[0].cabecera, super, s), Lectura::troceado);
  ASSERT_EQ(s.cuantos(), ps.size());
  // Whole packets are compared, so identifiers, flags and checksums must come back as well as the
  // data.
  for (std::size_t k = 0; k < ps.size(); ++k) EXPECT_EQ(copia(s[k]), ps[k]) << k;
}

INSTANTIATE_TEST_SUITE_P(Familias, Juntar, ::testing::Bool(),
                         [](const auto& p) { return p.param ? std::string("ipv6") : std::string("ipv4"); });

TEST(Juntar, DosFlujosUnoTrasOtroDanDosSupersegmentos) {
  Tcp a, b;
  b.origen = 40001;
  auto ps = seguidos(a, {1400, 1400, 1400});
  for (auto& p : seguidos(b, {1400, 1400})) ps.push_back(p);
  const auto v = vistas(ps);
  Agrupador g;
  const auto e = g.agrupar(v);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].paquete.size(), 52 + 4200);
  EXPECT_EQ(e[1].paquete.size(), 52 + 2800);
  // Las escrituras de la primera siguen bien tras hacer la segunda.
  EXPECT_EQ(leer16(copia(e[0].paquete), 20), 40000);
  EXPECT_EQ(leer16(copia(e[1].paquete), 20), 40001);
}

// Lo que no se junta sale tal cual, cada uno con su cabecera vacía.
TEST(Juntar, LoQueNoEsDelMismoFlujoOSeguidoOLimpioSaleTalCual) {
  Tcp a;
  Tcp otra = a;
  otra.ultimo_byte_de_direccion = 3;
  struct Caso {
    const char* nombre;
    std::vector<Bytes> paquetes;
  };
  std::vector<Caso> casos;
  {
    auto x = seguidos(a, {1400, 1400});
    auto y = seguidos(otra, {1400, 1400});
    // Neighbours here belong to different flows, so all four packets are expected to come out
    // separately.
    casos.push_back({"dos flujos entrelazados", {x[0], y[0], x[1], y[1]}});
  }
  {
    auto x = seguidos(a, {1400, 1400, 1400});
    casos.push_back({"desordenados", {x[0], x[2], x[1]}});
  }
  {
    auto x = seguidos(a, {1400, 1400, 1400});
    // The first ends at 1000 + 1400 = 2400, but the next one starts at 3800.
    casos.push_back({"un hueco", {x[0], x[2]}});
  }
  {
    auto x = seguidos(a, {1400, 700, 1400});
    casos.push_back({"uno corto en medio", {x[0], x[1]}});  // el corto cierra: se junta con el anterior
    casos.back().paquetes.push_back(x[2]);
  }
  {
    auto x = seguidos(a, {1400, 1400}, ACK | FIN);
    casos.push_back({"con FIN", x});
  }
  {
    auto x = seguidos(a, {1400, 1400}, ACK | SYN);
    casos.push_back({"con SYN", x});
  }
  {
    // El segundo, bien hecho pero con otra cosa que el primero.
    const auto con = [&](auto cambiar) {
      // A perfect continuation of the first segment, in which cambiar alters one thing. segmento
      // computes the checksums afterwards, so they stay right and cannot be the reason for not
      // joining.
      Tcp b = a;
      b.secuencia += 1400;
      cambiar(b);
      return std::vector<Bytes>{seguidos(a, {1400}, ACK)[0], segmento(b, datos_de(1400, 5))};
    };
    Tcp b = a;
    b.banderas = ACK | PSH;
    casos.push_back({"PSH en el primero", {segmento(b, datos_de(1400, 0)), con([](Tcp&) {})[1]}});
    casos.push_back({"otro ACK", con([](Tcp& x) { x.ack += 1; })});
    casos.push_back({"otro puerto", con([](Tcp& x) { x.destino += 1; })});
    casos.push_back({"otras opciones", con([](Tcp& x) { x.opciones = 8; })});
    casos.push_back({"mismo número", con([](Tcp& x) { x.secuencia -= 1400; })});
  }
  {
    auto x = seguidos(a, {1400, 1400});
    // Byte 200 is past the 52 bytes of headers, so this spoils data already covered by the TCP
    // checksum.
    x[1][200] ^= 0xff;
    casos.push_back({"suma TCP mal", x});
  }
  {
    auto x = seguidos(a, {1400, 1400});
    x[1].resize(x[1].size() - 10);  // el largo IP no cuadra
    casos.push_back({"truncado", x});
  }
  {
    auto x = seguidos(a, {1400, 1400});
    casos.push_back({"y basura", {x[0], Bytes{0x45, 0, 0}, x[1], Bytes{}}});
  }
  {
    auto x = seguidos(a, {0, 0});
    casos.push_back({"sin datos", x});
  }
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const auto v = vistas(c.paquetes);
    Agrupador g;
    const auto e = g.agrupar(v);
    // The one case that does join something: 1400 + 700 = 2100 bytes go together, and the third
    // segment comes out untouched.
    if (std::string(c.nombre) == "uno corto en medio") {
      ASSERT_EQ(e.size(), 2u);
      EXPECT_EQ(e[0].paquete.size(), 52 + 2100);
      EXPECT_EQ(copia(e[1].paquete), c.paquetes[2]);
      continue;
    }
    ASSERT_EQ(e.size(), c.paquetes.size());
    for (std::size_t k = 0; k < e.size(); ++k) {
      EXPECT_EQ(e[k].cabecera.gso_type, GSO_NINGUNO);
      EXPECT_EQ(e[k].cabecera.flags, 0);
      // The same address, not just equal bytes: an unjoined packet is handed back as a view of the
      // caller's memory, without a copy.
      EXPECT_EQ(e[k].paquete.data(), v[k].data());
      EXPECT_EQ(e[k].paquete.size(), v[k].size());
    }
  }
}

TEST(Juntar, NoPasaDelPaqueteMasGrande) {
  Tcp t;
  // 84000 bytes of data, more than the 65535 that the 16-bit IPv4 length can state, so at least
  // two packets are needed.
  const auto ps = seguidos(t, std::vector<std::size_t>(60, 1400));
  const auto v = vistas(ps);
  Agrupador g;
  const auto e = g.agrupar(v);
  ASSERT_GT(e.size(), 1u);
  std::size_t datos = 0;
  for (const auto& x : e) {
    EXPECT_LE(x.paquete.size(), 65535u);
    datos += x.paquete.size() - 52;
  }
  // With 52 bytes of headers taken off each output, the total shows that splitting the group
  // neither lost nor repeated data.
  EXPECT_EQ(datos, 60u * 1400);
}

}  // namespace
}  // namespace tavro::interfaz
