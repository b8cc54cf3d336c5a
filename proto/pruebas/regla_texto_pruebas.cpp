/*
 * Checks the parsers that turn user text into the pieces of a rule: sides, services with ports,
 * domain and device names, IPv4 choices and decimal numbers. Most tests are tables of input and
 * expected result, with exact error texts where the parser gives one, and several share
 * comprobar_analisis for that comparison. Other tests cover what follows parsing: matching a side
 * against a key and tags, printing a service and reading it back, and filtering raw addresses by
 * length.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "esperado.hpp"
#include "proto/direcciones.hpp"
#include "proto/extremo.hpp"
#include "proto/ipv4_de_equipo.hpp"
#include "proto/nombres.hpp"
#include "proto/numero.hpp"
#include "proto/servicio.hpp"
#include "proto/texto.hpp"

namespace proto {
namespace {

// Una lista de n puertos: "1,2,…,n".
std::string lista_de(int n) {
  std::string s;
  // The comma goes before each number except the first, so n = 3 gives «1,2,3» with no trailing
  // separator that would count as an empty port.
  for (int i = 1; i <= n; ++i) s += unir(i > 1 ? "," : "", std::to_string(i));
  return s;
}

TEST(Extremo, AnalizarLados) {
  struct Caso {
    std::string texto;
    // The parsed side keeps the device's name as written, whereas Extremo::de_equipo takes a key.
    // An empty optional marks a rejected text.
    std::optional<ExtremoEscrito> bien;
    std::string error = {};
  };
  const std::string etiqueta32(32, 'a');
  // Outer space is trimmed before deciding, Unicode spaces included, so « @ » fails like «@» and
  // two blanks are quoted as «». A tag takes up to 32 characters, lowercase and without a hyphen
  // at either end. After «@» those rules do not apply: capitals, accents and inner spaces are
  // kept.
  const Caso casos[] = {
      {" * ", ExtremoEscrito::todos()},
      {"\xC2\xA0*\xE3\x80\x80", ExtremoEscrito::todos()},  // espacio duro y U+3000
      {"@", {}, "falta el nombre del equipo tras «@»"},
      {" @ ", {}, "falta el nombre del equipo tras «@»"},
      {"@pc-1", ExtremoEscrito::equipo("pc-1")},
      {"@Portátil de Ana", ExtremoEscrito::equipo("Portátil de Ana")},  // tal cual
      {"servidores", ExtremoEscrito::etiqueta("servidores")},
      {etiqueta32, ExtremoEscrito::etiqueta(etiqueta32)},
      {"Servidores", {}, "«Servidores» no es un selector válido (usa «*», «etiqueta» o «@equipo»)"},
      {"-a", {}, "«-a» no es un selector válido (usa «*», «etiqueta» o «@equipo»)"},
      {"a-", {}, "«a-» no es un selector válido (usa «*», «etiqueta» o «@equipo»)"},
      {unir(etiqueta32, "a"), {}, unir("«", etiqueta32, "a» no es un selector válido (usa «*», «etiqueta» o «@equipo»)")},
      {"  ", {}, "«» no es un selector válido (usa «*», «etiqueta» o «@equipo»)"},
      {"**", {}, "«**» no es un selector válido (usa «*», «etiqueta» o «@equipo»)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    // The ASSERTs inside the helper return from the helper alone, so a failed case does not stop
    // the loop.
    comprobar_analisis(Extremo::analizar(c.texto), c.bien, c.error);
  }
}

TEST(Extremo, Coincide) {
  Extremo::Llave llave{};
  llave[0] = 7;
  const std::vector<std::uint32_t> etiquetas = {2, 9};
  EXPECT_TRUE(Extremo::todos().coincide(llave, {}));
  // One shared tag is enough: 9 is the second in the list and still matches.
  EXPECT_TRUE(Extremo::de_etiqueta(9).coincide(llave, etiquetas));
  EXPECT_FALSE(Extremo::de_etiqueta(3).coincide(llave, etiquetas));
  EXPECT_TRUE(Extremo::de_equipo(llave).coincide(llave, {}));
  Extremo::Llave otra = llave;
  // The keys differ in the last byte alone, so a comparison that stopped early would wrongly
  // match.
  otra[31] = 1;
  EXPECT_FALSE(Extremo::de_equipo(llave).coincide(otra, {}));
  // Una llave de otro largo nunca es la del lado, aunque empiece igual.
  EXPECT_FALSE(Extremo::de_equipo(llave).coincide(std::span(llave).first(31), {}));
}

TEST(ServicioRegla, AnalizarServicios) {
  struct Caso {
    std::string texto;
    std::optional<ServicioRegla> bien;
    std::string error = {};
  };
  // Text is trimmed and lowercased first, which is why « SCTP/80 » is quoted as «sctp/80». A range
  // splits at its first hyphen: «1-2-3» leaves «2-3» as the faulty end, and «-5» leaves an empty
  // start. «tcp» alone has no ranges, but «tcp/» has one empty item and fails. Repeated or
  // overlapping ranges are kept as written.
  const Caso casos[] = {
      {"todo", ServicioRegla::todo()},
      {" ICMP ", ServicioRegla::icmp()},
      {"TCP/443", ServicioRegla::tcp({{443, 443}})},
      {"tcp", ServicioRegla::tcp()},
      {"udp/53,5353", ServicioRegla::udp({{53, 53}, {5353, 5353}})},
      {"tcp/8000-8100", ServicioRegla::tcp({{8000, 8100}})},
      {"tcp/ 22 , 80 - 81", ServicioRegla::tcp({{22, 22}, {80, 81}})},
      {"tcp/+22", ServicioRegla::tcp({{22, 22}})},
      {"tcp/80,80,70-90", ServicioRegla::tcp({{80, 80}, {80, 80}, {70, 90}})},  // sin fusionar
      {unir("tcp/", lista_de(32)), ServicioRegla::tcp([] {
         ListaPuertos l;
         // Builds 1-1 to 32-32, the same order that lista_de(32) writes, since the lists are
         // compared item by item.
         for (std::uint16_t i = 1; i <= 32; ++i) l.push_back({i, i});
         return l;
       }())},
      {"icmp/1", {}, "«icmp» no lleva puertos"},
      {"Todo/80", {}, "«todo» no lleva puertos"},
      {"tcp/", {}, "puerto «» inválido"},
      {"tcp/0", {}, "el puerto 0 no existe"},
      {"tcp/90-80", {}, "rango de puertos al revés: 90-80"},
      {"tcp/1-2-3", {}, "puerto «2-3» inválido"},
      {"tcp/65536", {}, "puerto «65536» inválido"},
      {"tcp/+", {}, "puerto «+» inválido"},
      {"tcp/-5", {}, "puerto «» inválido"},
      {"tcp/22,,80", {}, "puerto «» inválido"},
      {unir("tcp/", lista_de(33)), {}, "entre 1 y 32 puertos o rangos"},
      {"sctp", {}, "servicio «sctp» inválido: usa todo, icmp, tcp[/puertos] o udp[/puertos]"},
      {" SCTP/80 ", {}, "servicio «sctp/80» inválido: usa todo, icmp, tcp[/puertos] o udp[/puertos]"},
      {"sctp/x", {}, "puerto «x» inválido"},  // los puertos se miran primero
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    comprobar_analisis(ServicioRegla::analizar(c.texto), c.bien, c.error);
  }
}

TEST(ServicioRegla, MostrarYVolverALeer) {
  const std::pair<ServicioRegla, std::string> casos[] = {
      {ServicioRegla::tcp({{22, 22}, {8000, 8100}}), "tcp/22,8000-8100"},
      {ServicioRegla::udp(), "udp"},
      {ServicioRegla::tcp(), "tcp"},
      {ServicioRegla::todo(), "todo"},
      {ServicioRegla::icmp(), "icmp"},
  };
  for (const auto& [servicio, texto] : casos) {
    EXPECT_EQ(servicio.fmt(), texto);
    // The printed form must parse back to an equal service, so a change to fmt() has to go along
    // with one to analizar().
    const auto r = ServicioRegla::analizar(texto);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, servicio);
  }
}

TEST(Nombres, DominiosYNombres) {
  const std::string etiqueta63(63, 'a');
  // Tres etiquetas de 63, una cuarta y «.internal»: 253 y 254 bytes.
  const std::string tres = unir(etiqueta63, ".", etiqueta63, ".", etiqueta63, ".");
  // Three labels of 63 plus their dots make 192 bytes; 52 more and the 9 of «.internal» give 253,
  // the longest accepted. One more letter gives 254.
  const std::string dominio253 = unir(tres, std::string(52, 'b'), ".internal");
  const std::string dominio254 = unir(tres, std::string(53, 'b'), ".internal");
  // Confirms the lengths first; otherwise the table could pass without touching the limit.
  ASSERT_EQ(dominio253.size(), 253u);
  ASSERT_EQ(dominio254.size(), 254u);

  // The ending must be whole labels, «internal» or «home.arpa»: «xinternal» and «x.arpa» fail.
  // Labels hold at most 63 characters, and a final dot, an empty label, capitals and non-ASCII
  // letters are rejected.
  const std::pair<std::string, bool> dominios[] = {
      {"internal", true},
      {"home.arpa", true},
      {"casa.internal", true},
      {"a.b.home.arpa", true},
      {unir(etiqueta63, ".internal"), true},
      {dominio253, true},
      {"internal.", false},
      {".internal", false},
      {"a..internal", false},
      {"x.arpa", false},
      {"Casa.internal", false},
      {"xinternal", false},
      {"-a.internal", false},
      {"a-.internal", false},
      {unir(etiqueta63, "a.internal"), false},
      {dominio254, false},
      {"", false},
      {"cas\xC3\xA1.internal", false},
  };
  for (const auto& [texto, valido] : dominios) EXPECT_EQ(dominio_valido(texto), valido) << texto;

  // The second argument is the maximum length, inclusive: 63 characters pass and 64 fail.
  EXPECT_TRUE(nombre_valido("pc-1", 63));
  EXPECT_TRUE(nombre_valido(etiqueta63, 63));
  EXPECT_FALSE(nombre_valido(unir(etiqueta63, "a"), 63));
  EXPECT_FALSE(nombre_valido("", 63));
  EXPECT_FALSE(nombre_valido("pc_1", 63));
}

TEST(Ipv4DeEquipo, Analizar) {
  using T = Ipv4DeEquipo::Tipo;
  const std::pair<std::string, std::optional<Ipv4DeEquipo>> casos[] = {
      {"auto", Ipv4DeEquipo{T::Auto, 0}},
      {"no", Ipv4DeEquipo{T::Ninguna, 0}},
      {"10.0.0.7", Ipv4DeEquipo{T::Fija, 0x0A000007}},
      {"255.255.255.255", Ipv4DeEquipo{T::Fija, 0xFFFFFFFF}},
      {"0.0.0.0", Ipv4DeEquipo{T::Fija, 0}},
      {"AUTO", {}},
      {"No", {}},
      {"10.0.0", {}},
      {"10.0.0.7.1", {}},
      {"10.0.0.256", {}},
      {"10.0.0.07", {}},  // ceros a la izquierda: ambiguos
      {"010.0.0.7", {}},
      {" 10.0.0.7", {}},
      {"10.0.0.7 ", {}},
      {"10..0.7", {}},
      {"+10.0.0.7", {}},
      {"", {}},
  };
  for (const auto& [texto, esperado] : casos) {
    SCOPED_TRACE(texto);
    const auto r = analizar_ipv4_de_equipo(texto);
    comprobar_analisis(r, esperado, "IPv4 inválida: usa una IP, «auto» o «no»");
    if (!r.ok()) {
      EXPECT_EQ(r.error().tipo(), ErrorArgumentos::Tipo::Valor);
    }
  }
  EXPECT_EQ(mostrar_ipv4(0xC0A8010A), "192.168.1.10");
}

TEST(Numero, LeerDecimal) {
  struct Caso {
    std::string texto;
    std::uint64_t maximo;
    // A row fills either valor or fallo, not both.
    std::optional<std::uint64_t> valor;
    std::optional<FalloNumero> fallo;
  };
  // The maximum is checked digit by digit: «99999x» exceeds 65535 at the fifth nine, before the
  // «x» is reached, so it fails as too large. At UINT64_MAX, one more must be detected instead of
  // wrapping round to 0.
  const Caso casos[] = {
      {"0", 10, 0, {}},
      {"+7", 10, 7, {}},
      {"4294967295", 4294967295u, 4294967295u, {}},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX, {}},
      {"", 10, {}, FalloNumero::Vacio},
      {"+", 10, {}, FalloNumero::DigitoInvalido},
      {"++1", 10, {}, FalloNumero::DigitoInvalido},
      {"-1", 10, {}, FalloNumero::DigitoInvalido},
      {" 1", 10, {}, FalloNumero::DigitoInvalido},
      {"11", 10, {}, FalloNumero::Demasiado},
      {"4294967296", 4294967295u, {}, FalloNumero::Demasiado},
      {"18446744073709551616", UINT64_MAX, {}, FalloNumero::Demasiado},
      {"99999x", 65535, {}, FalloNumero::Demasiado},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    const NumeroLeido n = leer_decimal(c.texto, c.maximo);
    EXPECT_EQ(n.fallo, c.fallo);
    // The number is compared just on success; what it holds after a failure is not fixed by this
    // test.
    if (c.valor) {
      EXPECT_EQ(n.valor, *c.valor);
    }
  }
  EXPECT_EQ(texto_de_fallo(FalloNumero::Vacio), "cannot parse integer from empty string");
}

TEST(Direcciones, SoloIpv6) {
  // Lengths 4, 16, 15 and 16: the entries that are not exactly 16 bytes are dropped without an
  // error, and the others keep their order.
  const std::vector<std::string> crudas = {std::string(4, '\x0a'), std::string(16, '\xfd'),
                                           std::string(15, '\x01'), std::string(16, '\x02')};
  const auto ips = solo_ipv6(crudas);
  // ASSERT, because the lines below index into the list.
  ASSERT_EQ(ips.size(), 2u);
  EXPECT_EQ(ips[0][0], 0xfd);
  EXPECT_EQ(ips[1][15], 0x02);
}

}  // namespace
}  // namespace proto
