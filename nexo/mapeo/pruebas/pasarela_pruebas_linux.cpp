// El mapeo de puertos contra el miniupnpd de Debian en el espacio de un
// router con NAT de nftables (masquerade): el equipo E está en la red de
// casa, detrás de R; P está fuera, en el lado «público» de R. El mapeo se
// pide, se renueva y sale entre los candidatos de E, y P llama a E por él.
// miniupnpd usa su backend de nftables: sus cadenas se crean aquí, en el
// espacio de R, con la regla de masquerade.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "descubrimiento/pruebas/proceso_en_espacio.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"
#include "tavro_pruebas/espacio_de_red.hpp"

namespace nexo::pruebas {
namespace {

using tavro::pruebas::EspacioDeRed;
using tavro::pruebas::orden;

constexpr const char* MINIUPNPD = "/usr/sbin/miniupnpd";
constexpr const char* PUERTO = "4433";
// La dirección de fuera de R: miniupnpd no mapea si la externa es privada o
// de documentación, así que es una cualquiera de fuera de esos rangos (todo
// queda dentro de los espacios de la prueba).
constexpr const char* EXTERNA = "11.0.0.1";

constexpr const char* REGLAS = R"(table inet filter {
  chain forward { type filter hook forward priority 0; policy accept; jump miniupnpd; }
  chain miniupnpd { }
  chain prerouting { type nat hook prerouting priority -100; policy accept; jump prerouting_miniupnpd; }
  chain postrouting { type nat hook postrouting priority 100; policy accept; jump postrouting_miniupnpd; oifname "rw" masquerade; }
  chain prerouting_miniupnpd { }
  chain postrouting_miniupnpd { }
}
)";

class DetrasDeUnRouter : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!r.listo() || !e.listo() || !p.listo()) GTEST_SKIP() << "hacen falta root y espacios de red";
    if (!orden(std::string("test -x ") + MINIUPNPD)) GTEST_SKIP() << "falta miniupnpd";
    ASSERT_TRUE(tavro::pruebas::unir_con_veth(e, "e0", r, "rl") && tavro::pruebas::unir_con_veth(p, "p0", r, "rw"));
    ASSERT_TRUE(e.ip("addr add 192.168.77.2/24 dev e0") && e.ip("route add default via 192.168.77.1"));
    ASSERT_TRUE(r.ip("addr add 192.168.77.1/24 dev rl") && r.ip(std::string("addr add ") + EXTERNA + "/24 dev rw"));
    ASSERT_TRUE(p.ip("addr add 11.0.0.2/24 dev p0"));
    ASSERT_TRUE(orden("ip netns exec " + r.nombre() + " sysctl -w net.ipv4.ip_forward=1"));
    std::ofstream(carpeta / "reglas.nft") << REGLAS;
    ASSERT_TRUE(orden("ip netns exec " + r.nombre() + " nft -f " + (carpeta / "reglas.nft").string()));
  }

  // miniupnpd en R, con su configuración en la carpeta de la prueba; espera
  // a que escuche (su puerto HTTP de UPnP).
  std::unique_ptr<ProcesoEnEspacio> pasarela(bool pcp) {
    std::ofstream(carpeta / "miniupnpd.conf")
        << "ext_ifname=rw\nlistening_ip=rl\nhttp_port=0\nenable_upnp=yes\nsecure_mode=yes\nsystem_uptime=yes\n"
        << "ipv6_disable=yes\nmin_lifetime=2\nmax_lifetime=86400\n"
        << "enable_natpmp=" << (pcp ? "yes" : "no") << "\n"
        << "lease_file=" << (carpeta / "concesiones").string() << "\n"
        << "uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b\n"
        << "allow 1024-65535 192.168.77.0/24 1024-65535\ndeny 0-65535 0.0.0.0/0 0-65535\n";
    auto m = std::make_unique<ProcesoEnEspacio>(
        r, MINIUPNPD,
        std::vector<std::string>{"-f", (carpeta / "miniupnpd.conf").string(), "-d", "-P", (carpeta / "pid").string()},
        (carpeta / "miniupnpd.log").string());
    for (int i = 0; i < 100 && !orden("ip netns exec " + r.nombre() + " ss -ltnp | grep -q miniupnpd"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return m;
  }

  // E abre su endpoint con el descubrimiento (y el mapeo), espera `segundos`
  // y cuenta sus candidatos y su mapeo.
  struct Visto {
    std::string id;
    std::vector<std::string> candidatos;
    std::string mapeo;
  };
  Visto equipo(ProcesoEnEspacio& proceso) {
    Visto v;
    v.id = proceso.linea_con("id ").value_or("");
    while (auto l = proceso.linea()) {
      if (l->rfind("candidato ", 0) == 0) v.candidatos.push_back(l->substr(10));
      else if (l->rfind("mapeo ", 0) == 0) v.mapeo = l->substr(6);
      else if (*l == "fin") break;
    }
    return v;
  }

  std::string llamar_desde_fuera(const std::string& id, const std::string& pista) {
    ProcesoEnEspacio llamada(p, NEXO_VECINO, {"llamar", id, "--pista", pista});
    return llamada.linea().value_or("sin respuesta");
  }

  bool regla_de_mapeo_en_r() {
    return orden("ip netns exec " + r.nombre() + " nft list ruleset | grep -q 'dnat ip to 192.168.77.2:" + PUERTO + "'");
  }

  tavro::pruebas::CarpetaTemporal carpeta;
  EspacioDeRed r{"mr"}, e{"me"}, p{"mp"};
};

// Con PCP: la vida pedida es de 4 s y E mira a los 7, así que el mapeo solo
// sigue en R si se renovó.
TEST_F(DetrasDeUnRouter, PorPcpSeMapeaSeRenuevaYEsUnCandidatoPorElQueSeLlega) {
  auto m = pasarela(true);
  ProcesoEnEspacio equipo_e(e, NEXO_VECINO, {"candidatos", "7", "--descubrimiento", "--vida-mapeo", "4", "--puerto", PUERTO});
  const auto v = equipo(equipo_e);
  ASSERT_EQ(v.id.size(), 64u);
  const std::string mapeada = std::string(EXTERNA) + ":" + PUERTO;
  EXPECT_NE(std::find(v.candidatos.begin(), v.candidatos.end(), mapeada), v.candidatos.end()) << v.mapeo;
  // «PCP <concedidos> <renovaciones>»: uno pedido de cero, y renovado.
  ASSERT_EQ(v.mapeo.rfind("PCP 1 ", 0), 0u) << v.mapeo;
  EXPECT_GE(std::stoi(v.mapeo.substr(6)), 1) << v.mapeo;
  EXPECT_TRUE(regla_de_mapeo_en_r());
  const auto r_llamada = llamar_desde_fuera(v.id, mapeada);
  EXPECT_EQ(r_llamada.rfind("conectada ", 0), 0u) << r_llamada;
  EXPECT_TRUE(equipo_e.linea_con("aceptada ").has_value());
}

// Sin NAT-PMP ni PCP en la pasarela (su puerto cerrado), el mapeo va por UPnP.
TEST_F(DetrasDeUnRouter, SinPcpElMapeoVaPorUpnp) {
  auto m = pasarela(false);
  ProcesoEnEspacio equipo_e(e, NEXO_VECINO, {"candidatos", "5", "--descubrimiento", "--vida-mapeo", "60", "--puerto", PUERTO});
  const auto v = equipo(equipo_e);
  ASSERT_EQ(v.id.size(), 64u);
  const std::string mapeada = std::string(EXTERNA) + ":" + PUERTO;
  EXPECT_NE(std::find(v.candidatos.begin(), v.candidatos.end(), mapeada), v.candidatos.end()) << v.mapeo;
  EXPECT_EQ(v.mapeo.rfind("UPnP 1 ", 0), 0u) << v.mapeo;
  EXPECT_TRUE(regla_de_mapeo_en_r());
  const auto r_llamada = llamar_desde_fuera(v.id, mapeada);
  EXPECT_EQ(r_llamada.rfind("conectada ", 0), 0u) << r_llamada;
}

// Sin miniupnpd no hay mapeo ni candidato externo, y el endpoint sigue.
TEST_F(DetrasDeUnRouter, SinServicioEnLaPasarelaNoHayCandidatoExterno) {
  ProcesoEnEspacio equipo_e(e, NEXO_VECINO, {"candidatos", "1", "--descubrimiento", "--puerto", PUERTO});
  const auto v = equipo(equipo_e);
  ASSERT_EQ(v.id.size(), 64u);
  for (const auto& c : v.candidatos) EXPECT_EQ(c.rfind(EXTERNA, 0), std::string::npos) << c;
  EXPECT_EQ(v.mapeo, "ninguno 0 0");
}

}  // namespace
}  // namespace nexo::pruebas
