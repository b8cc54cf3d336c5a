// El servidor de nombres local: qué contesta a cada pregunta y cómo arma el
// paquete de vuelta (direcciones y puertos cruzados, largo y suma UDP).

#include <gtest/gtest.h>

#include "tunel/red/pruebas/paquetes.hpp"
#include "tunel/red/servidor_dns.hpp"

namespace tavro::red {
namespace {

using namespace prueba;

// The two ends of the packet tests; responder_dns takes no addresses, so the message tests leave
// them out.
const DireccionIp SERVIDOR = v6({0xfd, 1, 2, 3, 4, 5}, 0x53);
const DireccionIp CLIENTE = v6({0xfd, 1, 2, 3, 4, 5, 0, 0, 9}, 7);

// Zone with one name holding both address families, one with IPv6 only and one with IPv4 only, so
// the tests can tell a name that lacks the requested type from a name that does not exist.
class ServidorDns : public ::testing::Test {
 protected:
  void SetUp() override {
    zona.dominio = dns::nombre_de_texto("casa.internal");
    RegistroZona pc;
    pc.ipv6 = std::array<std::uint8_t, 16>{0xfd, 1, 2, 3, 4, 5, 9, 9, 9, 9, 9, 9, 9, 9, 9, 1};
    pc.ipv4 = std::array<std::uint8_t, 4>{10, 8, 0, 2};
    zona.poner(*dns::nombre_de_texto("pc.casa.internal"), pc);
    RegistroZona solo6;
    solo6.ipv6 = pc.ipv6;
    zona.poner(*dns::nombre_de_texto("tele.casa.internal"), solo6);
    RegistroZona recurso;
    recurso.ipv4 = std::array<std::uint8_t, 4>{10, 8, 0, 50};
    zona.poner(*dns::nombre_de_texto("impresora.casa.internal"), recurso);
  }

  // Builds the question directly as a message, without going through the codec. The name is
  // dereferenced unchecked, so it must be a valid one; flags default to 0, which means a question
  // with opcode 0.
  dns::Mensaje pregunta(const std::string& nombre, std::uint16_t tipo, std::uint16_t banderas = 0) {
    dns::Mensaje q;
    q.id = 0x1234;
    q.banderas = banderas;
    q.preguntas.push_back({*dns::nombre_de_texto(nombre), tipo, dns::CLASE_IN});
    return q;
  }

  ZonaDns zona;
};

TEST_F(ServidorDns, RespuestasPorNombreYTipo) {
  struct Caso {
    std::string nombre;
    std::uint16_t tipo;
    std::uint16_t rcode;
    bool aa;
    std::vector<std::uint16_t> tipos;  // de los registros de la respuesta, en orden
  };
  // A known name without the requested type gives NOERROR with no records, and so does the domain
  // itself although the zone has no entry for it. An unknown name under the domain gives NXDOMAIN,
  // still authoritative. "otracasa.internal" ends in the text "casa.internal" but is outside the
  // domain, so membership must be decided by whole labels.
  const std::vector<Caso> casos{
      {"pc.casa.internal", dns::TIPO_AAAA, dns::NOERROR, true, {dns::TIPO_AAAA}},
      {"PC.CASA.INTERNAL", dns::TIPO_AAAA, dns::NOERROR, true, {dns::TIPO_AAAA}},
      {"pc.casa.internal", dns::TIPO_A, dns::NOERROR, true, {dns::TIPO_A}},
      {"pc.casa.internal", 255, dns::NOERROR, true, {dns::TIPO_AAAA, dns::TIPO_A}},
      {"tele.casa.internal", dns::TIPO_A, dns::NOERROR, true, {}},
      {"pc.casa.internal", 15, dns::NOERROR, true, {}},  // MX
      {"impresora.casa.internal", 255, dns::NOERROR, true, {dns::TIPO_A}},
      {"casa.internal", dns::TIPO_A, dns::NOERROR, true, {}},
      {"nadie.casa.internal", dns::TIPO_AAAA, dns::NXDOMAIN, true, {}},
      {"ejemplo.org", dns::TIPO_A, dns::REFUSED, false, {}},
      {"otracasa.internal", dns::TIPO_A, dns::REFUSED, false, {}},
  };
  for (const auto& c : casos) {
    const auto q = pregunta(c.nombre, c.tipo);
    const auto a = responder_dns(q, zona);
    EXPECT_EQ(a.rcode(), c.rcode) << c.nombre;
    EXPECT_EQ((a.banderas & dns::AA) != 0, c.aa) << c.nombre;
    EXPECT_TRUE(a.es_respuesta());
    EXPECT_EQ(a.preguntas, q.preguntas);
    std::vector<std::uint16_t> tipos;
    for (const auto& r : a.respuestas) {
      tipos.push_back(r.tipo);
      EXPECT_EQ(r.ttl, 60u);
      EXPECT_EQ(r.clase, dns::CLASE_IN);
      EXPECT_EQ(dns::texto(r.nombre), c.nombre) << "el nombre va como se preguntó";
    }
    EXPECT_EQ(tipos, c.tipos) << c.nombre;
  }
  const auto a = responder_dns(pregunta("pc.casa.internal", dns::TIPO_A), zona);
  EXPECT_EQ(a.respuestas.at(0).datos, (std::vector<std::uint8_t>{10, 8, 0, 2}));
}

TEST_F(ServidorDns, CabeceraOpcodeEdnsYNumeroDePreguntas) {
  // RD se copia, RA nunca va, el opcode vuelve a 0.
  auto q = pregunta("pc.casa.internal", dns::TIPO_AAAA, dns::RD);
  auto a = responder_dns(q, zona);
  EXPECT_EQ(a.id, 0x1234);
  EXPECT_NE(a.banderas & dns::RD, 0);
  EXPECT_EQ(a.banderas & dns::RA, 0);
  EXPECT_FALSE(a.edns);

  // The opcode sits in bits 11 to 14 of the flags, so 2 << 11 asks for opcode 2 and leaves QR at
  // 0.
  q = pregunta("pc.casa.internal", dns::TIPO_AAAA, 2 << 11);  // STATUS
  a = responder_dns(q, zona);
  EXPECT_EQ(a.rcode(), dns::NOTIMP);
  EXPECT_EQ(a.opcode(), 0);

  q = pregunta("pc.casa.internal", dns::TIPO_AAAA);
  // The 4096 and the options must not come back: the reply announces its own 1232 and an empty
  // option list. BADVERS is an extended code whose high bits travel in the EDNS record, so the
  // reply needs that record to carry it.
  q.edns = dns::Edns{4096, 0, 1, 0, {1, 2, 3, 4}};
  a = responder_dns(q, zona);
  EXPECT_EQ(a.rcode(), dns::BADVERS);
  ASSERT_TRUE(a.edns);
  EXPECT_EQ(a.edns->tamano_udp, 1232);
  EXPECT_EQ(a.edns->version, 0);
  EXPECT_TRUE(a.edns->opciones.empty());
  EXPECT_TRUE(a.respuestas.empty());

  q.edns->version = 0;
  a = responder_dns(q, zona);
  EXPECT_EQ(a.rcode(), dns::NOERROR);
  ASSERT_TRUE(a.edns);
  EXPECT_EQ(a.edns->tamano_udp, 1232);

  // Any count other than one is a format error, zero included, and the questions are echoed even
  // then.
  q = pregunta("pc.casa.internal", dns::TIPO_AAAA);
  q.preguntas.push_back(q.preguntas[0]);
  a = responder_dns(q, zona);
  EXPECT_EQ(a.rcode(), dns::FORMERR);
  EXPECT_EQ(a.preguntas.size(), 2u);
  q.preguntas.clear();
  EXPECT_EQ(responder_dns(q, zona).rcode(), dns::FORMERR);

  // Without a domain every name is foreign, so the reply is REFUSED before the zone is searched.
  ZonaDns sin_dominio;
  EXPECT_EQ(responder_dns(pregunta("pc.casa.internal", dns::TIPO_AAAA), sin_dominio).rcode(), dns::REFUSED);
}

TEST_F(ServidorDns, ElPaqueteDeVueltaCruzaDireccionesYPuertosYSuma) {
  const auto q = *dns::codificar(pregunta("pc.casa.internal", dns::TIPO_AAAA, dns::RD));
  const auto p = udp_v6(CLIENTE, SERVIDOR, 40001, 53, q);
  const auto r = responder_paquete_dns(p, zona);
  ASSERT_TRUE(r);
  // 40 bytes of IPv6 header plus 8 of UDP; the DNS message starts at offset 48.
  ASSERT_GE(r->size(), 48u);
  EXPECT_EQ((*r)[0], 0x60);
  EXPECT_EQ((*r)[6], 17);
  EXPECT_EQ((*r)[7], 64);
  EXPECT_TRUE(std::equal(SERVIDOR.bytes.begin(), SERVIDOR.bytes.end(), r->begin() + 8));
  EXPECT_TRUE(std::equal(CLIENTE.bytes.begin(), CLIENTE.bytes.end(), r->begin() + 24));
  EXPECT_EQ(((*r)[40] << 8) | (*r)[41], 53);
  EXPECT_EQ(((*r)[42] << 8) | (*r)[43], 40001);
  const std::size_t udp = ((*r)[44] << 8) | (*r)[45];
  // With no extension headers, the UDP length and the IPv6 payload length are the same number.
  EXPECT_EQ(udp, r->size() - 40);
  EXPECT_EQ(((*r)[4] << 8) | (*r)[5], static_cast<int>(udp));
  // La suma sobre todo (pseudo-cabecera incluida) con el campo puesto da 0xFFFF.
  std::uint64_t suma = 0;
  // Adds big-endian 16-bit words, padding an odd last byte with a low zero. The check is done here
  // the way a receiver would, without calling suma_udp_ipv6, so an error there cannot hide itself.
  auto palabras = [&](std::span<const std::uint8_t> b) {
    for (std::size_t i = 0; i < b.size(); i += 2)
      suma += static_cast<std::uint64_t>((b[i] << 8) | (i + 1 < b.size() ? b[i + 1] : 0));
  };
  // Bytes 8 to 39 are both addresses, the first part of the pseudo-header; the length and protocol
  // 17 are added next.
  palabras(std::span<const std::uint8_t>(*r).subspan(8, 32));
  suma += udp + 17;
  palabras(std::span<const std::uint8_t>(*r).subspan(40));
  while (suma >> 16) suma = (suma & 0xFFFF) + (suma >> 16);
  EXPECT_EQ(suma, 0xFFFFu);
  auto a = dns::decodificar(std::span<const std::uint8_t>(*r).subspan(48));
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a->respuestas.size(), 1u);
  EXPECT_NE(a->banderas & dns::RD, 0);
}

TEST_F(ServidorDns, LoQueNoEsUnaPreguntaUdpAl53SeSuelta) {
  const auto q = *dns::codificar(pregunta("pc.casa.internal", dns::TIPO_AAAA));
  auto al_54 = udp_v6(CLIENTE, SERVIDOR, 40001, 54, q);
  EXPECT_FALSE(responder_paquete_dns(al_54, zona));
  auto tcp = udp_v6(CLIENTE, SERVIDOR, 40001, 53, q);
  // Offset 6 is the next header, and 6 is TCP; the rest of the packet stays a valid question, so
  // only this byte can cause the rejection.
  tcp[6] = 6;
  EXPECT_FALSE(responder_paquete_dns(tcp, zona));
  auto respuesta = q;
  // Byte 2 of a DNS message is the high half of the flags, and its top bit is QR.
  respuesta[2] |= 0x80;  // QR
  EXPECT_FALSE(responder_paquete_dns(udp_v6(CLIENTE, SERVIDOR, 40001, 53, respuesta), zona));
  auto basura = udp_v6(CLIENTE, SERVIDOR, 40001, 53, {1, 2, 3});
  EXPECT_FALSE(responder_paquete_dns(basura, zona));
  auto largo_udp_de_mas = udp_v6(CLIENTE, SERVIDOR, 40001, 53, q);
  // The real UDP length is the packet size minus 40, so writing the full size makes it exceed the
  // IPv6 payload by 40.
  poner16(largo_udp_de_mas, 44, static_cast<std::uint16_t>(largo_udp_de_mas.size()));
  EXPECT_FALSE(responder_paquete_dns(largo_udp_de_mas, zona));
  auto carga_de_mas = udp_v6(CLIENTE, SERVIDOR, 40001, 53, q);
  // Here the IPv6 payload length claims 40 bytes more than the packet holds.
  poner16(carga_de_mas, 4, static_cast<std::uint16_t>(carga_de_mas.size()));
  EXPECT_FALSE(responder_paquete_dns(carga_de_mas, zona));
  // Lo que sobra tras el largo UDP se ignora.
  auto con_cola = udp_v6(CLIENTE, SERVIDOR, 40001, 53, q);
  // The extra byte is counted in the IPv6 payload but not in the UDP length, so the payload is one
  // byte longer than the datagram and the message still decodes.
  con_cola.push_back(0xEE);
  poner16(con_cola, 4, static_cast<std::uint16_t>(con_cola.size() - 40));
  EXPECT_TRUE(responder_paquete_dns(con_cola, zona));
}

TEST(SumaUdp, UnaSumaQueDaCeroSeEnviaComo0xFFFF) {
  // Con todo a cero salvo el largo y el protocolo, se busca una carga cuya
  // suma plegada dé 0xFFFF: entonces el complemento sería 0.
  std::array<std::uint8_t, 16> o{}, d{};
  // An 8-byte header and 2 bytes of data; ports and checksum stay at 0.
  std::vector<std::uint8_t> udp(10, 0);
  udp[5] = 10;  // largo 10 en la cabecera
  // pseudo: 10 (largo) + 17; cabecera: 10 (largo). Total 37 = 0x25. Falta 0xFFDA.
  udp[8] = 0xFF;
  udp[9] = 0xDA;
  // 0x25 + 0xFFDA = 0xFFFF, whose complement is 0, the one value that has to be replaced.
  EXPECT_EQ(suma_udp_ipv6(o, d, udp), 0xFFFF);
  udp[9] = 0xD9;
  // One less in the data gives 0xFFFE, whose complement is 1 and goes out unchanged.
  EXPECT_EQ(suma_udp_ipv6(o, d, udp), 0x0001);
}

}  // namespace
}  // namespace tavro::red
