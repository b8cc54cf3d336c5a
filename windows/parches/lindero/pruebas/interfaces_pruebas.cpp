/*
 * Feeds hand-written interface and route listings to the functions that turn them into address
 * lists, states and a default route, so no case depends on the machine running it. Most tests are
 * tables: entrada builds each interface from text, the function under test converts the listing,
 * and the result is compared with the expected columns of the row. SCOPED_TRACE adds the row's
 * name to a failure. The last table builds two states and checks two separate verdicts on the
 * pair: whether they are equal and whether the change is a major one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lindero/interfaces.hpp"

namespace lindero::interfaces {
namespace {

using asio::ip::make_address;
using asio::ip::make_address_v4;
using asio::ip::make_address_v6;

EntradaListado entrada(std::uint32_t indice, std::string nombre, std::uint32_t flags, std::vector<std::string> dirs) {
  EntradaListado e;
  e.index = indice;
  e.nombre = std::move(nombre);
  e.flags = flags;
  // The MAC derives from the index, so an entry rebuilt with the same index keeps its MAC, and the
  // cases below differ just in what they mean to change.
  e.mac = {0x02, 0, 0, 0, 0, static_cast<std::uint8_t>(indice)};
  for (const auto& d : dirs) {
    const auto barra = d.find('/');
    const auto ip = make_address(d.substr(0, barra));
    const auto prefijo = static_cast<std::uint8_t>(std::stoi(d.substr(barra + 1)));
    if (ip.is_v4()) e.v4.push_back({ip.to_v4(), prefijo});
    else e.v6.push_back({ip.to_v6(), prefijo, {}, 0});
  }
  return e;
}

// ETH and ETH_ABAJO differ just in ARRIBA, so swapping one for the other tests the up bit and
// nothing else.
constexpr std::uint32_t ETH = ARRIBA | DIFUSION | MULTIDIFUSION;
constexpr std::uint32_t ETH_ABAJO = DIFUSION | MULTIDIFUSION;
// Has no BUCLE: when the addresses of a tunnel are expected in the loopback list, it is not
// because of that flag.
constexpr std::uint32_t TUNEL = ARRIBA | PUNTO_A_PUNTO | MULTIDIFUSION;
constexpr std::uint32_t LO = ARRIBA | BUCLE | MULTIDIFUSION;

// Keeps the order of the input, so comparing the texts also checks the sorting, and a failure
// prints readable addresses.
std::vector<std::string> textos(const std::vector<asio::ip::address>& v) {
  std::vector<std::string> t;
  for (const auto& a : v) t.push_back(a.to_string());
  return t;
}

TEST(DireccionesLocales, LasUtilesDeLasInterfacesArribaOrdenadas) {
  struct Caso {
    const char* nombre;
    std::vector<EntradaListado> listado;
    std::vector<std::string> regular, loopback;
  };
  const std::vector<Caso> casos = {
      {"solo enlace local y única local: sirven esas, IPv4 primero",
       {entrada(2, "eth0", ETH, {"fd00::5/64", "169.254.3.4/16", "fe80::1/64"})},
       {"169.254.3.4", "fd00::5"},
       {}},
      {"una regular quita la de enlace local",
       {entrada(2, "eth0", ETH, {"169.254.3.4/16", "192.168.1.7/24"})},
       {"192.168.1.7"},
       {}},
      {"una interfaz abajo no cuenta",
       {entrada(2, "eth0", ETH_ABAJO, {"10.0.0.9/8"}), entrada(3, "eth1", ETH, {"10.0.0.2/8"})},
       {"10.0.0.2"},
       {}},
      {"las de un túnel van a loopback, las de lo por su rango",
       {entrada(1, "lo", LO, {"127.0.0.1/8", "::1/128"}), entrada(4, "tun0", TUNEL, {"100.64.0.1/32", "2001:db8::9/128"}),
        entrada(2, "eth0", ETH, {"2001:db8:1::2/64", "192.0.2.4/24", "192.0.2.1/24"})},
       {"192.0.2.1", "192.0.2.4", "2001:db8:1::2"},
       {"100.64.0.1", "127.0.0.1", "::1", "2001:db8::9"}},
      {"fe80 nunca es regular, ni siendo la única IPv6",
       {entrada(2, "eth0", ETH, {"fe80::7/64", "10.1.1.1/24"})},
       {"10.1.1.1"},
       {}},
      {"una IPv4 mapeada cuenta como IPv4", {entrada(2, "eth0", ETH, {"::ffff:10.2.2.2/128"})}, {"10.2.2.2"}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const auto l = direcciones_locales(c.listado);
    EXPECT_EQ(textos(l.regular), c.regular);
    EXPECT_EQ(textos(l.loopback), c.loopback);
  }
}

TEST(Estado, ConectividadYRutaPorDefectoDesdeElListado) {
  struct Caso {
    const char* nombre;
    std::vector<EntradaListado> listado;
    bool v4, v6;
  };
  const std::vector<Caso> casos = {
      {"solo bucle: nada", {entrada(1, "lo", LO, {"127.0.0.1/8", "::1/128"})}, false, false},
      {"enlace local IPv4 cuenta, fe80 no", {entrada(2, "eth0", ETH, {"169.254.1.1/16", "fe80::1/64"})}, true, false},
      {"única local IPv6 cuenta", {entrada(2, "eth0", ETH, {"fd12::1/64"})}, false, true},
      {"abajo no cuenta", {entrada(2, "eth0", ETH_ABAJO, {"10.0.0.1/8", "2001:db8::1/64"})}, false, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const auto s = estado_de(c.listado, std::nullopt);
    EXPECT_EQ(s.have_v4, c.v4);
    EXPECT_EQ(s.have_v6, c.v6);
    EXPECT_EQ(s.interfaces.size(), c.listado.size()) << "una interfaz abajo sigue en la lista";
  }
}

TEST(Estado, LasDireccionesDeCadaInterfazQuedanOrdenadasIpv4Primero) {
  // The input alternates families and puts the higher address first in each. std::get throws if an
  // element holds the other family, so these lines check the family order as well as the values.
  const auto i = desde_listado(entrada(2, "eth0", ETH, {"2001:db8::2/64", "10.0.0.9/8", "2001:db8::1/64", "10.0.0.1/8"}));
  ASSERT_EQ(i.addrs.size(), 4u);
  EXPECT_EQ(std::get<RedIpv4>(i.addrs[0]).addr.to_string(), "10.0.0.1");
  EXPECT_EQ(std::get<RedIpv4>(i.addrs[1]).addr.to_string(), "10.0.0.9");
  EXPECT_EQ(std::get<RedIpv6>(i.addrs[2]).addr.to_string(), "2001:db8::1");
  ASSERT_TRUE(i.mac_addr);
  EntradaListado sin_mac = entrada(3, "wg0", TUNEL, {});
  sin_mac.mac.clear();
  EXPECT_FALSE(desde_listado(sin_mac).mac_addr);
}

// Each row is prefix length, metric and interface index. In "25 y 5", the /24 row has metric 0 but
// is no default route, so 5 beats 25 and the answer is 7. In the tie, 12 wins by coming first,
// although 7 is the lower index.
TEST(RutaPorDefecto, LaDeMenorMetricaYEnEmpateLaPrimera) {
  struct Caso {
    const char* nombre;
    std::vector<FilaRuta> tabla;
    std::optional<std::uint32_t> indice;
  };
  const std::vector<Caso> casos = {
      {"25 y 5", {{0, 25, 12}, {24, 0, 3}, {0, 5, 7}}, 7},
      {"empate", {{0, 10, 12}, {0, 10, 7}}, 12},
      {"sin prefijo 0", {{24, 0, 3}, {32, 0, 4}}, std::nullopt},
      {"tabla vacía", {}, std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(indice_por_defecto(c.tabla), c.indice);
  }
  const std::vector<EntradaListado> listado = {entrada(7, "eth1", ETH, {}), entrada(12, "eth0", ETH, {})};
  EXPECT_EQ(nombre_de_indice(listado, 7), "eth1");
  EXPECT_EQ(nombre_de_indice(listado, 99), std::nullopt);
}

// Pares de estados: ¿iguales (no se publica el nuevo)? ¿cambio mayor (se
// renuevan los sockets)?
TEST(Estado, IgualdadYCambioMayorDeUnaTablaDePares) {
  // The helpers below take positions in this vector, not interface indexes: 0 is lo, 1 is eth0 and
  // 2 is eth1. eth1 is up with no addresses, so a case can give it one or remove it without
  // touching any other address.
  const auto base = std::vector<EntradaListado>{entrada(1, "lo", LO, {"127.0.0.1/8"}),
                                                entrada(2, "eth0", ETH, {"192.168.1.5/24", "fe80::5/64"}),
                                                entrada(3, "eth1", ETH, {})};
  struct Caso {
    const char* nombre;
    std::vector<EntradaListado> nuevo;
    std::optional<std::string> ruta_nueva;
    bool igual, mayor;
  };
  // Replaces the whole entry: dirs is the complete new address list, not an addition, so a case
  // must repeat the addresses it wants to keep. Name, index and therefore MAC stay the same.
  auto con = [&](std::size_t i, std::vector<std::string> dirs, std::uint32_t flags = ETH) {
    auto l = base;
    l[i] = entrada(l[i].index, l[i].nombre, flags, std::move(dirs));
    return l;
  };
  auto sin = [&](std::size_t i) {
    auto l = base;
    l.erase(l.begin() + static_cast<std::ptrdiff_t>(i));
    return l;
  };
  auto mas = [&](EntradaListado e) {
    auto l = base;
    l.push_back(std::move(e));
    return l;
  };
  auto otra_mac = [&] {
    auto l = base;
    l[1].mac[0] = 0x06;
    return l;
  };
  auto movida = [&] {  // la dirección pasa de eth0 a eth1, las dos arriba
    auto l = base;
    l[1] = entrada(2, "eth0", ETH, {"fe80::5/64"});
    l[2] = entrada(3, "eth1", ETH, {"192.168.1.5/24"});
    return l;
  };
  // The two verdicts are independent, and the table holds all four combinations. Moving an address
  // or changing its prefix leaves the states equal and is still a major change, while an added
  // multicast address makes them differ without being one. Do not derive one column from the
  // other.
  const std::vector<Caso> casos = {
      {"el mismo", base, "eth0", true, false},
      {"un fe80 más", con(1, {"192.168.1.5/24", "fe80::5/64", "fe80::6/64"}), "eth0", true, false},
      {"una dirección movida de interfaz", movida(), "eth0", true, true},
      {"otra dirección regular", con(1, {"192.168.1.6/24", "fe80::5/64"}), "eth0", false, true},
      {"una dirección añadida", con(2, {"10.9.9.9/8"}), "eth0", false, true},
      {"otro prefijo", con(1, {"192.168.1.5/16", "fe80::5/64"}), "eth0", true, true},
      {"ruta por defecto a otra interfaz", base, "eth1", false, true},
      {"sin ruta por defecto", base, std::nullopt, false, true},
      {"interfaz abajo", con(1, {"192.168.1.5/24", "fe80::5/64"}, ETH_ABAJO), "eth0", false, true},
      {"interfaz que se va", sin(2), "eth0", false, true},
      {"interfaz que llega", mas(entrada(9, "eth9", ETH, {})), "eth0", false, true},
      {"otra MAC", otra_mac(), "eth0", false, true},
      {"una multidifusión añadida", con(1, {"192.168.1.5/24", "224.0.0.251/32", "fe80::5/64"}), "eth0", false, false},
      {"primera IPv6 global", con(2, {"2001:db8::1/64"}), "eth0", false, true},
      {"sin interfaces", {}, "eth0", false, true},
  };
  // The old state is the first argument of es_cambio_mayor and stays fixed, so each row describes
  // a change away from the same starting point.
  const auto viejo = estado_de(base, "eth0");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const auto nuevo = estado_de(c.nuevo, c.ruta_nueva);
    EXPECT_EQ(viejo == nuevo, c.igual);
    EXPECT_EQ(es_cambio_mayor(viejo, nuevo), c.mayor);
  }
  // Sin interfaces contra sin interfaces: nada cambió.
  EXPECT_FALSE(es_cambio_mayor(State{}, State{}));
  // La hora de un despertar se compara para publicar, no para renovar.
  auto despierto = viejo;
  despierto.last_unsuspend = kit::Instante(std::chrono::seconds(5));
  EXPECT_FALSE(despierto == viejo);
  EXPECT_FALSE(es_cambio_mayor(viejo, despierto));
}

}  // namespace
}  // namespace lindero::interfaces
