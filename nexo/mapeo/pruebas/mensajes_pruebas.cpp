// Los mensajes de PCP y NAT-PMP: lo que se pide, byte a byte, y lo que se
// acepta (o no) de la pasarela.

#include <gtest/gtest.h>

#include "mapeo/mensajes.hpp"

namespace nexo::mapeo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Twelve distinct bytes, so a shifted or reordered copy compares unequal.
const NoncePcp NONCE{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Una respuesta MAP de PCP como la daría la pasarela.
Bytes respuesta_pcp(std::uint8_t resultado, const NoncePcp& nonce, std::uint16_t interno, std::uint16_t externo,
                    std::uint32_t vida, asio::ip::address_v4 ip) {
  // 0x81 is the response bit 0x80 plus opcode 1 (MAP); the result code is the fourth byte.
  Bytes v{2, 0x81, 0, resultado};
  // Network order, high byte first: a lifetime of 120 becomes 0, 0, 0, 120.
  for (int i = 3; i >= 0; --i) v.push_back(static_cast<std::uint8_t>(vida >> (8 * i)));
  v.insert(v.end(), {0, 0, 0, 9});  // época
  // These reserved bytes complete the 24-byte header, so the nonce starts at offset 24.
  v.insert(v.end(), 12, 0);
  v.insert(v.end(), nonce.begin(), nonce.end());
  v.insert(v.end(), {17, 0, 0, 0});
  v.insert(v.end(), {static_cast<std::uint8_t>(interno >> 8), static_cast<std::uint8_t>(interno),
                     static_cast<std::uint8_t>(externo >> 8), static_cast<std::uint8_t>(externo)});
  // The external address takes 16 bytes from offset 44, as an IPv4-mapped IPv6 address: ten zeros,
  // ff ff and the four octets, which brings the message to 60 bytes.
  v.insert(v.end(), 10, 0);
  v.insert(v.end(), {0xff, 0xff});
  const auto b = ip.to_bytes();
  v.insert(v.end(), b.begin(), b.end());
  return v;
}

TEST(MensajesDeMapeo, LasPeticionesLlevanCadaCampoEnSuSitio) {
  EXPECT_EQ(pmp_pedir_externa(), (Bytes{0, 0}));
  // 7200 seconds is 0x1c20, sent as four big-endian bytes after the internal and the suggested
  // external port.
  EXPECT_EQ(pmp_pedir_mapeo(0x1234, 0x5678, 7200), (Bytes{0, 1, 0, 0, 0x12, 0x34, 0x56, 0x78, 0, 0, 0x1c, 0x20}));
  const auto p = pcp_pedir_mapeo(asio::ip::make_address_v4("192.168.77.2"), 0x1234, 0x5678, 60, NONCE);
  ASSERT_EQ(p.size(), 60u);
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 8), (Bytes{2, 1, 0, 0, 0, 0, 0, 60}));
  // The client address fills bytes 8 to 23, so its mapped prefix falls at 18 and its octets at 20.
  EXPECT_EQ(Bytes(p.begin() + 18, p.begin() + 24), (Bytes{0xff, 0xff, 192, 168, 77, 2}));  // cliente
  EXPECT_EQ(Bytes(p.begin() + 24, p.begin() + 36), Bytes(NONCE.begin(), NONCE.end()));
  EXPECT_EQ(p[36], 17);  // UDP
  EXPECT_EQ(Bytes(p.begin() + 40, p.begin() + 44), (Bytes{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(Bytes(p.begin() + 54, p.end()), (Bytes{0xff, 0xff, 0, 0, 0, 0}));  // externa libre
}

TEST(MensajesDeMapeo, LoQueSeAceptaDeUnaRespuestaPcp) {
  const auto ip = asio::ip::make_address_v4("11.0.0.1");
  auto buena = pcp_leer_mapeo(respuesta_pcp(0, NONCE, 4433, 40000, 120, ip), NONCE, 4433);
  ASSERT_TRUE(buena.ok()) << buena.error().texto();
  EXPECT_FALSE(buena->solo_pmp);
  EXPECT_EQ(buena->concedido.externa, ip);
  EXPECT_EQ(buena->concedido.puerto_externo, 40000);
  EXPECT_EQ(buena->concedido.vida_s, 120u);

  NoncePcp otro = NONCE;
  // One flipped bit is enough: the reader has to compare the whole nonce, not just its presence.
  otro[0] ^= 1;
  struct Caso {
    const char* nombre;
    Bytes datos;
    const char* motivo;
    bool negativa;  // la pasarela contestó que no: el mapeador la toma como respuesta
  };
  auto con_ip6 = respuesta_pcp(0, NONCE, 4433, 40000, 120, ip);
  // Offset 44 is the first byte of the external address; a nonzero value there breaks the
  // IPv4-mapped prefix while the length and the nonce stay valid.
  con_ip6[24 + 20] = 0x20;
  // Each case is expected to fail for its own reason, which also fixes the order of the checks:
  // result 8 with a foreign nonce must be reported as a nonce error and not as a refusal, so the
  // nonce is compared before the result code is believed.
  const std::vector<Caso> casos = {
      {"de otro nonce (una respuesta falsa o vieja)", respuesta_pcp(0, otro, 4433, 40000, 120, ip), "nonce", false},
      {"de otro puerto", respuesta_pcp(0, NONCE, 4434, 40000, 120, ip), "otro puerto", false},
      {"negativa sin recursos", respuesta_pcp(8, NONCE, 4433, 0, 0, ip), "sin recursos", true},
      {"negativa no autorizado", respuesta_pcp(2, NONCE, 4433, 0, 0, ip), "no autorizado", true},
      {"negativa de otro nonce (falsa)", respuesta_pcp(8, otro, 4433, 0, 0, ip), "nonce", false},
      {"puerto externo 0 con vida", respuesta_pcp(0, NONCE, 4433, 0, 120, ip), "puerto externo 0", false},
      {"externa que no es IPv4", con_ip6, "no es IPv4", false},
      {"corta", Bytes{2, 0x81, 0, 0}, "corta", false},
      {"versión 3", Bytes(24, 3), "versión", false},
  };
  for (const auto& c : casos) {
    auto r = pcp_leer_mapeo(c.datos, NONCE, 4433);
    ASSERT_FALSE(r.ok()) << c.nombre;
    EXPECT_NE(r.error().texto().find(c.motivo), std::string::npos) << c.nombre << ": " << r.error().texto();
    EXPECT_EQ(es_negativa(r.error()), c.negativa) << c.nombre;
    // Adding context to an error must not hide that it was a refusal.
    EXPECT_EQ(es_negativa(r.error().contexto("PCP")), c.negativa) << c.nombre;
  }
  // Un texto que dice lo mismo sin ser una negativa no lo es.
  EXPECT_FALSE(es_negativa(tavro::Error::mensaje("la pasarela no dio el mapeo: sin recursos")));
  // Cortada en cualquier punto, no se lee.
  const auto entera = respuesta_pcp(0, NONCE, 4433, 40000, 120, ip);
  // Lengths 2 to 59. From 24 on the header is whole and says success, yet the message must still
  // be rejected because the mapping data is incomplete.
  for (std::size_t n = 2; n < entera.size(); ++n)
    EXPECT_FALSE(pcp_leer_mapeo(Bytes(entera.begin(), entera.begin() + n), NONCE, 4433).ok()) << n;
}

TEST(MensajesDeMapeo, UnaPasarelaDeSoloNatPmpSeReconoceEnLasDosFormas) {
  // La respuesta de versión 0 de una pasarela NAT-PMP a una petición de PCP.
  auto v0 = pcp_leer_mapeo(Bytes{0, 0x81, 0, 1, 0, 0, 0, 0}, NONCE, 4433);
  // Meeting a NAT-PMP-only gateway counts as a successful read with the flag set, not as an error.
  ASSERT_TRUE(v0.ok());
  EXPECT_TRUE(v0->solo_pmp);
  auto no_admitida = respuesta_pcp(1, NONCE, 4433, 0, 0, asio::ip::address_v4());
  // Only the header remains, with result 1 (unsupported version). There is no nonce left to
  // compare, so this code has to be recognised before the mapping data is required.
  no_admitida.resize(24);
  auto r = pcp_leer_mapeo(no_admitida, NONCE, 4433);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->solo_pmp);
}

TEST(MensajesDeMapeo, LoQueSeAceptaDeNatPmp) {
  // A reply's opcode is the request's plus 128; then come two bytes of result, four of epoch and
  // the address.
  auto externa = pmp_leer_externa(Bytes{0, 128, 0, 0, 0, 0, 0, 5, 11, 0, 0, 1});
  ASSERT_TRUE(externa.ok());
  EXPECT_EQ(*externa, asio::ip::make_address_v4("11.0.0.1"));
  EXPECT_FALSE(pmp_leer_externa(Bytes{0, 128, 0, 3, 0, 0, 0, 5, 0, 0, 0, 0}).ok());  // fallo de red
  EXPECT_FALSE(pmp_leer_externa(Bytes{0, 128, 0, 0, 0, 0, 0, 5, 11, 0, 0}).ok());    // corta

  // 0x1151 is internal port 4433 and 0x9c40 is external port 40000; the last four bytes are the
  // lifetime.
  const Bytes mapeo{0, 129, 0, 0, 0, 0, 0, 5, 0x11, 0x51, 0x9c, 0x40, 0, 0, 0, 120};
  auto c = pmp_leer_mapeo(mapeo, 0x1151);
  ASSERT_TRUE(c.ok()) << c.error().texto();
  EXPECT_EQ(c->puerto_externo, 40000);
  EXPECT_EQ(c->vida_s, 120u);
  EXPECT_FALSE(pmp_leer_mapeo(mapeo, 0x1152).ok());  // de otro puerto
  auto negada = mapeo;
  // Byte 3 is the low half of the 16-bit result code, and 2 means not authorized.
  negada[3] = 2;
  auto n = pmp_leer_mapeo(negada, 0x1151);
  ASSERT_FALSE(n.ok());
  EXPECT_NE(n.error().texto().find("no autorizado"), std::string::npos);
  EXPECT_TRUE(es_negativa(n.error()));
  // A reply for another port is a mismatch, not the gateway saying no.
  EXPECT_FALSE(es_negativa(pmp_leer_mapeo(mapeo, 0x1152).error()));
  for (std::size_t largo = 0; largo < mapeo.size(); ++largo)
    EXPECT_FALSE(pmp_leer_mapeo(Bytes(mapeo.begin(), mapeo.begin() + largo), 0x1151).ok()) << largo;
}

}  // namespace
}  // namespace nexo::mapeo
