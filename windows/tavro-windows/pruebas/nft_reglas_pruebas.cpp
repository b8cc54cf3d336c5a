// La traducción de filtros a nftables y la lectura de lo que llega por NFLOG.

#include <gtest/gtest.h>

#include "nft_reglas.hpp"

namespace tavro::windows::nft {
namespace {

using namespace condicion;

// Dereferences without checking, so it must be given literals that parse as addresses.
DireccionIp ip(const char* t) { return *DireccionIp::de_texto(t); }

TEST(NftReglas, TextoDeLasReglas) {
  struct Caso {
    FiltroWfp filtro;
    const char* esperado;
  };
  // The filters are translated with id 7, which gives the "tavro 7 N" prefix; N identifies the
  // layer: 0 for EntradaV4, 3 for SalidaV6, 4 for ReenvioV4. Blocking filters log and drop,
  // permitting ones just accept. In the port row, 22 lies inside 1-1000 and 1001 is adjacent, so
  // the three become 1-1001, and as no protocol was given the rule lists those that carry ports.
  const Caso casos[] = {
      {{CapaWfp::EntradaV4, {}, true, 0}, "meta nfproto ipv4 log prefix \"tavro 7 0\" group 29814 drop"},
      {{CapaWfp::EntradaV6, {InterfazLocal{3}, DireccionRemota{ip("fd00::2")}, DireccionRemota{ip("fd00::3")}, Protocolo{17}}, false, 10},
       "meta nfproto ipv6 iif 3 ip6 saddr { fd00::2, fd00::3 } meta l4proto 17 accept"},
      // Los rangos que se solapan se unen; los locales de una salida son el origen.
      {{CapaWfp::SalidaV4, {PuertosLocales{{1, 1000}}, PuertosLocales{{22, 22}}, PuertosLocales{{1001, 1001}}, PuertosRemotos{{53, 53}}}, false, 1},
       "meta nfproto ipv4 meta l4proto { 6, 17, 33, 132, 136 } th sport 1-1001 th dport 53 accept"},
      {{CapaWfp::SalidaV6, {Paquete{sid_de_usuario_unix(1234)}, DireccionRemota{ip("2001:db8::1")}}, true, 5},
       "meta nfproto ipv6 ip6 daddr 2001:db8::1 meta skuid 1234 log prefix \"tavro 7 3\" group 29814 drop"},
      {{CapaWfp::ReenvioV4, {InterfazFisicaDeLlegada{4}, InterfazDeReenvio{5}}, true, 0},
       "meta nfproto ipv4 iif 4 oif 5 log prefix \"tavro 7 4\" group 29814 drop"},
  };
  for (const auto& c : casos) {
    auto r = regla_de_filtro(c.filtro, 7);
    ASSERT_TRUE(r.ok()) << c.esperado;
    EXPECT_EQ(*r, c.esperado);
  }
}

// Three conditions with no translation: a user on inbound traffic, a forwarding interface outside
// the forwarding layer, and a SID that is not a Unix user. They must give an error, since a rule
// without the condition would accept more than was asked.
TEST(NftReglas, LoQueNftablesNoPuedeExpresar) {
  EXPECT_FALSE(regla_de_filtro({CapaWfp::EntradaV4, {Paquete{sid_de_usuario_unix(5)}}, false, 1}, 1).ok());
  EXPECT_FALSE(regla_de_filtro({CapaWfp::EntradaV4, {InterfazDeReenvio{5}}, false, 1}, 1).ok());
  auto otro = Sid::de_texto("S-1-15-2-1");
  ASSERT_TRUE(otro.ok());
  EXPECT_FALSE(regla_de_filtro({CapaWfp::SalidaV4, {Paquete{*otro}}, false, 1}, 1).ok());
}

TEST(NftReglas, UidDeSid) {
  // Uid 0 is a valid result and must stay distinct from the empty optional that a group SID gives.
  EXPECT_EQ(uid_de_sid(sid_de_usuario_unix(0)), 0u);
  EXPECT_EQ(uid_de_sid(sid_de_usuario_unix(1000)), 1000u);
  EXPECT_FALSE(uid_de_sid(sid_de_grupo_unix(1000)).has_value());
}

TEST(NftReglas, ElLoteVaEnOrdenDeArbitraje) {
  // The map iterates by id, 1 to 4, but the expected order is 4, 2, 3, 1, so the batch has to sort
  // the filters itself.
  std::map<std::uint64_t, FiltroWfp> filtros = {
      {1, {CapaWfp::EntradaV4, {}, true, 0}},
      {2, {CapaWfp::EntradaV4, {Protocolo{6}}, false, 10}},
      {3, {CapaWfp::EntradaV4, {Protocolo{17}}, false, 10}},
      {4, {CapaWfp::EntradaV4, {Protocolo{1}}, true, 10}},
  };
  auto lote = lote_de_reescritura("t", filtros);
  ASSERT_TRUE(lote.ok());
  // The space after the number keeps "l4proto 1 " from matching "l4proto 17 ". Checking just p1
  // against npos is enough: the chain p4 < p2 < p3 < p1 fails if one of the others is missing.
  const auto p4 = lote->find("l4proto 1 "), p2 = lote->find("l4proto 6 "), p3 = lote->find("l4proto 17 "),
             p1 = lote->find("\"tavro 1 0\"");
  ASSERT_NE(p1, std::string::npos);
  EXPECT_LT(p4, p2);  // a igual peso, el bloqueo primero
  EXPECT_LT(p2, p3);  // luego el id menor
  EXPECT_LT(p3, p1);  // el de menos peso al final
  // The flush comes at offset 0, before the new rules; placed later it would erase what the batch
  // had just added.
  EXPECT_EQ(lote->find("flush chain inet t entrada"), 0u);
}

TEST(NftReglas, PrefijoYPaquete) {
  EXPECT_EQ(leer_prefijo(prefijo_de_rechazo(123456789, CapaWfp::SalidaV6))->id, 123456789u);
  // A prefix needs the exact word, a numeric id and a known layer, with nothing after it: layer 9
  // and a trailing space are both refused.
  for (const char* malo : {"", "tavro", "tavro 1", "tavro x 1", "tavro 1 9", "otro 1 1", "tavro 1 1 "})
    EXPECT_FALSE(leer_prefijo(malo).has_value()) << malo;
  // IPv4 TCP de 10.0.0.2:40000 a 10.0.0.1:22.
  const std::uint8_t v4[] = {0x45, 0, 0, 40, 0, 0, 0, 0, 64, 6, 0, 0, 10, 0, 0, 2, 10, 0, 0, 1, 0x9C, 0x40, 0, 22};
  auto entrada = datos_de_paquete({9, CapaWfp::EntradaV4}, v4);
  ASSERT_TRUE(entrada.has_value());
  EXPECT_EQ(entrada->remota_v4, 0x0A000002u);
  EXPECT_EQ(entrada->puerto_local, 22);
  EXPECT_EQ(entrada->protocolo, 6);
  auto salida = datos_de_paquete({9, CapaWfp::SalidaV4}, v4);
  EXPECT_EQ(salida->remota_v4, 0x0A000001u);
  EXPECT_EQ(salida->puerto_local, 40000);
  // ICMP: sin puerto.
  std::uint8_t icmp[24];
  std::copy(std::begin(v4), std::end(v4), icmp);
  // Byte 9 of the IPv4 header is the protocol. The old port bytes are still there, but with ICMP
  // they must not be taken for ports.
  icmp[9] = 1;
  EXPECT_FALSE(datos_de_paquete({9, CapaWfp::EntradaV4}, icmp)->banderas & BANDERA_PUERTO_LOCAL);
  // Ten bytes do not reach the 20 of a minimal IPv4 header, so there is no data to return.
  EXPECT_FALSE(datos_de_paquete({9, CapaWfp::EntradaV4}, std::span<const std::uint8_t>(v4, 10)).has_value());
}

}  // namespace
}  // namespace tavro::windows::nft
