// Dos equipos detrás de dos NAT distintos (nftables masquerade, con el
// cortafuegos de entrada de cualquier router de casa) y un relay en un
// tercer espacio «público», cada uno un proceso de verdad en su espacio de
// red. La llamada sale por el relay; la perforación la pasa luego a un camino
// directo, salvo con NAT simétricos o con el UDP entre los dos cortado, y
// entonces sigue por el relay y sigue andando. Si el corte dura solo un rato
// (más que la primera perforación), la conexión pasa a directo en cuanto el
// paso se abre y vuelve a probar.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "proceso_linux.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"
#include "tavro_pruebas/espacio_de_red.hpp"

namespace {

using namespace std::chrono_literals;
using nexo::pruebas::Proceso;
using tavro::pruebas::EspacioDeRed;
using tavro::pruebas::orden;

enum class Nat { corriente, simetrico, udp_cortado, udp_cortado_un_rato };

// Un NAT de casa: la LAN sale enmascarada por `wan` y nada de fuera entra sin
// que lo pida una conexión de dentro.
std::string reglas_nat(const std::string& wan, bool simetrico) {
  return "table ip nat {\n chain salida {\n  type nat hook postrouting priority 100;\n  oifname \"" + wan +
         "\" masquerade" + (simetrico ? " fully-random" : "") + "\n }\n}\n" +
         "table ip filtro {\n chain entrada {\n  type filter hook input priority 0; policy accept;\n  iifname \"" + wan +
         "\" meta l4proto udp drop\n }\n}\n";
}

class Nats : public ::testing::TestWithParam<Nat> {
 protected:
  void SetUp() override {
    if (!pub_.listo() || !na_.listo() || !nb_.listo() || !a_.listo() || !b_.listo())
      GTEST_SKIP() << "hacen falta root y espacios de red";
    const auto sufijo = std::to_string(::getpid() % 100000);
    const auto veth = [&](const EspacioDeRed& x, const std::string& vx, const EspacioDeRed& y, const std::string& vy) {
      return tavro::pruebas::unir_con_veth(x, vx + sufijo, y, vy + sufijo);
    };
    const auto s = [&](const std::string& n) { return n + sufijo; };
    ASSERT_TRUE(veth(pub_, "pa", na_, "na") && veth(pub_, "pb", nb_, "nb") && veth(na_, "la", a_, "ea") &&
                veth(nb_, "lb", b_, "eb"));
    ASSERT_TRUE(pub_.ip("addr add 10.0.0.1/32 dev lo") && pub_.ip("addr add 10.1.0.1/24 dev " + s("pa")) &&
                pub_.ip("addr add 10.2.0.1/24 dev " + s("pb")));
    ASSERT_TRUE(na_.ip("addr add 10.1.0.2/24 dev " + s("na")) && na_.ip("addr add 192.168.1.1/24 dev " + s("la")) &&
                na_.ip("route add default via 10.1.0.1"));
    ASSERT_TRUE(nb_.ip("addr add 10.2.0.2/24 dev " + s("nb")) && nb_.ip("addr add 192.168.2.1/24 dev " + s("lb")) &&
                nb_.ip("route add default via 10.2.0.1"));
    ASSERT_TRUE(a_.ip("addr add 192.168.1.2/24 dev " + s("ea")) && a_.ip("route add default via 192.168.1.1"));
    ASSERT_TRUE(b_.ip("addr add 192.168.2.2/24 dev " + s("eb")) && b_.ip("route add default via 192.168.2.1"));
    for (const auto* e : {&pub_, &na_, &nb_})
      ASSERT_TRUE(orden("ip netns exec " + e->nombre() + " sysctl -qw net.ipv4.ip_forward=1"));
    const bool simetrico = GetParam() == Nat::simetrico;
    ASSERT_TRUE(nft(na_, reglas_nat(s("na"), simetrico)) && nft(nb_, reglas_nat(s("nb"), simetrico)));
    if (GetParam() == Nat::udp_cortado || GetParam() == Nat::udp_cortado_un_rato) {
      ASSERT_TRUE(nft(pub_, "table ip corte {\n chain paso {\n  type filter hook forward priority 0;\n"
                            "  meta l4proto udp drop\n }\n}\n"));
    }

    // El certificado del relay, de la prueba: el de su IP, y es a la vez la
    // autoridad en que confían los dos extremos.
    cert_ = carpeta_.ruta() / "relay.pem";
    llave_ = carpeta_.ruta() / "relay.llave";
    ASSERT_TRUE(orden("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "
                      "/CN=relay-de-prueba -addext subjectAltName=IP:10.0.0.1 -keyout " +
                      llave_.string() + " -out " + cert_.string()));
    const auto puertos = (carpeta_.ruta() / "puertos").string();
    relay_ = std::make_unique<Proceso>(
        pub_.nombre(),
        std::vector<std::string>{NEXO_RELAY_PROGRAMA, "--escuchar", "0.0.0.0", "--puerto", "8443", "--certificado",
                                 cert_.string(), "--llave", llave_.string(), "--puertos", puertos},
        (carpeta_.ruta() / "relay.txt").string());
    for (int i = 0; i < 100 && !std::filesystem::exists(puertos); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(std::filesystem::exists(puertos)) << relay_->errores();
  }

  static bool nft(const EspacioDeRed& e, const std::string& reglas) {
    const auto archivo = std::filesystem::temp_directory_path() / ("nft-" + e.nombre());
    { std::ofstream(archivo) << reglas; }
    const bool bien = orden("ip netns exec " + e.nombre() + " nft -f " + archivo.string());
    std::filesystem::remove(archivo);
    return bien;
  }

  std::vector<std::string> entorno() const { return {"SSL_CERT_FILE=" + cert_.string()}; }

  EspacioDeRed pub_{"rp-pub"}, na_{"rp-na"}, nb_{"rp-nb"}, a_{"rp-a"}, b_{"rp-b"};
  tavro::pruebas::CarpetaTemporal carpeta_;
  std::filesystem::path cert_, llave_;
  std::unique_ptr<Proceso> relay_;
};

TEST_P(Nats, LaLlamadaSalePorElRelayYSoloPasaADirectoSiElNatLoDeja) {
  const std::string url = "https://10.0.0.1:8443/";
  const auto archivo_id = (carpeta_.ruta() / "id-b").string();
  Proceso b(b_.nombre(), {NEXO_PAR_PROGRAMA, "escuchar", url, archivo_id}, (carpeta_.ruta() / "b.txt").string(),
            entorno());
  for (int i = 0; i < 100 && !std::filesystem::exists(archivo_id); ++i) std::this_thread::sleep_for(50ms);
  auto id = Proceso::leer(archivo_id);
  ASSERT_EQ(id.size(), 65u) << b.errores();
  id.pop_back();
  const bool un_rato = GetParam() == Nat::udp_cortado_un_rato;
  // Con el corte de un rato, A espera el cambio de camino hasta 40 s: el
  // corte se quita cuando los dos dicen que su primera perforación acabó sin
  // llegar, así que el camino directo llega con un reintento.
  Proceso a(a_.nombre(), {NEXO_PAR_PROGRAMA, "llamar", url, id, un_rato ? "40" : "8"},
            (carpeta_.ruta() / "a.txt").string(), entorno());
  if (un_rato) {
    ASSERT_TRUE(a.esperar_linea("eco1 ok\n", 20s)) << a.salida() << a.errores();
    const std::string sin_directo = "aviso: la perforación no abrió un camino directo";
    ASSERT_TRUE(a.esperar_error(sin_directo, 20s)) << a.errores();
    ASSERT_TRUE(b.esperar_error(sin_directo, 20s)) << b.errores();
    ASSERT_EQ(b.salida().find("cambio relay="), std::string::npos) << b.salida();  // con el corte, por el relay
    ASSERT_TRUE(orden("ip netns exec " + pub_.nombre() + " nft delete table ip corte"));
  }
  ASSERT_EQ(a.esperar(60s), 0) << a.salida() << a.errores() << "\nB:\n" << b.salida() << b.errores();
  const auto sa = a.salida();
  EXPECT_NE(sa.find("llamada relay=1\n"), std::string::npos) << sa;
  EXPECT_NE(sa.find("eco1 ok\n"), std::string::npos) << sa;
  EXPECT_NE(sa.find("eco2 ok\n"), std::string::npos) << sa;
  const bool directo = GetParam() == Nat::corriente || un_rato;
  EXPECT_NE(sa.find(directo ? "cambios=1 relay=0\n" : "cambios=0 relay=1\n"), std::string::npos)
      << sa << a.errores();
  // El que aceptó ve lo mismo: llegó por el relay y, si hubo perforación, un
  // solo cambio de camino, al directo.
  b.parar();
  const auto sb = b.salida();
  EXPECT_NE(sb.find("conexion relay=1\n"), std::string::npos) << sb;
  std::size_t cambios = 0;
  for (auto p = sb.find("cambio relay="); p != std::string::npos; p = sb.find("cambio relay=", p + 1)) ++cambios;
  EXPECT_EQ(cambios, directo ? 1u : 0u) << sb;
  if (directo) {
    EXPECT_NE(sb.find("cambio relay=0\n"), std::string::npos) << sb;
  }
}

INSTANTIATE_TEST_SUITE_P(Relay, Nats,
                         ::testing::Values(Nat::corriente, Nat::simetrico, Nat::udp_cortado, Nat::udp_cortado_un_rato),
                         [](const auto& i) {
                           switch (i.param) {
                             case Nat::corriente: return std::string("NatCorriente");
                             case Nat::simetrico: return std::string("NatSimetrico");
                             case Nat::udp_cortado: return std::string("UdpCortado");
                             default: return std::string("UdpCortadoUnRato");
                           }
                         });

}  // namespace
