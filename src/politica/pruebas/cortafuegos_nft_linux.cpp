// El cortafuegos de verdad, con nftables, en dos espacios de red unidos por
// un par veth: el espacio A es el equipo «nas», con el cortafuegos en su
// interfaz; el B lleva las direcciones de «pc» (y luego de «tablet») y abre
// conexiones TCP y envía datagramas UDP hacia A, por IPv4 y por IPv6.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kit/reloj_virtual.hpp"
#include "politica/cortafuegos.hpp"
#include "politica/pruebas/red_de_politica.hpp"
#include "registro/pruebas/captura.hpp"
#include "tavro_pruebas/espacio_de_red.hpp"

namespace tavro::politica {
namespace {

using namespace prueba;
using namespace std::chrono_literals;
using tavro::pruebas::EspacioDeRed;

sockaddr_storage direccion(const DireccionIp& ip, std::uint16_t puerto, socklen_t& largo) {
  sockaddr_storage d{};
  if (ip.es_v6()) {
    auto* d6 = reinterpret_cast<sockaddr_in6*>(&d);
    d6->sin6_family = AF_INET6;
    d6->sin6_port = htons(puerto);
    std::copy(ip.bytes.begin(), ip.bytes.end(), d6->sin6_addr.s6_addr);
    largo = sizeof *d6;
  } else {
    auto* d4 = reinterpret_cast<sockaddr_in*>(&d);
    d4->sin_family = AF_INET;
    d4->sin_port = htons(puerto);
    std::copy_n(ip.bytes.begin(), 4, reinterpret_cast<std::uint8_t*>(&d4->sin_addr));
    largo = sizeof *d4;
  }
  return d;
}

// Un socket que escucha o recibe en todas las direcciones de la familia.
int receptor(bool v6, bool tcp, std::uint16_t puerto) {
  const int fd = ::socket(v6 ? AF_INET6 : AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int uno = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
  if (v6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &uno, sizeof uno);
  socklen_t largo = 0;
  const auto d = direccion(v6 ? DireccionIp::v6({}) : DireccionIp::v4(0, 0, 0, 0), puerto, largo);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&d), largo) != 0) std::abort();
  if (tcp) ::listen(fd, 64);
  return fd;
}

// Un cliente ligado a `origen`, creado en el espacio del hilo que llama.
int cliente(const DireccionIp& origen, bool tcp) {
  const int fd = ::socket(origen.es_v6() ? AF_INET6 : AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  socklen_t largo = 0;
  const auto d = direccion(origen, 0, largo);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&d), largo) != 0) std::abort();
  return fd;
}

struct Flujo {
  const char* que;
  DireccionIp origen;
  bool tcp;
  std::uint16_t puerto;
  bool llega;
};

class CortafuegosNft : public ::testing::Test, public RedDePolitica {
 protected:
  void SetUp() override {
    if (!a.listo() || !b.listo()) GTEST_SKIP() << "hacen falta root y espacios de red (ip netns)";
    va = "tfa" + std::to_string(::getpid());
    vb = "tfb" + std::to_string(::getpid());
    ASSERT_TRUE(tavro::pruebas::unir_con_veth(a, va, b, vb));
    ASSERT_TRUE(a.ip("addr add " + v6(nas).texto() + "/48 dev " + va + " nodad"));
    ASSERT_TRUE(a.ip("addr add 10.8.0.11/24 dev " + va));
    for (const auto* l : {&pc, &tablet}) ASSERT_TRUE(b.ip("addr add " + v6(*l).texto() + "/48 dev " + vb + " nodad"));
    ASSERT_TRUE(b.ip("addr add 10.8.0.10/24 dev " + vb));
    ASSERT_TRUE(b.ip("addr add 10.8.0.14/24 dev " + vb));
    cf = std::make_unique<Cortafuegos>(va, std::nullopt, windows::plataforma_wfp_del_sistema(), nullptr,
                                       RegistroRechazos::nuevo(reloj));
    a.en([&] { cf->suscribir_rechazos(); });
    ASSERT_TRUE(cf->con_suscripcion());
  }

  Hecho aplicar() {
    return a.en([&] { return cf->aplicar_politica(estado, nas.publica, T, {}); });
  }

  // Si el flujo de B llega a A.
  bool llega(const Flujo& f) {
    const auto destino = f.origen.es_v6() ? v6(nas) : v4(11);
    const int r = a.en([&] { return receptor(destino.es_v6(), f.tcp, f.puerto); });
    const int c = b.en([&] { return cliente(f.origen, f.tcp); });
    socklen_t largo = 0;
    const auto d = direccion(destino, f.puerto, largo);
    bool llego = false;
    if (f.tcp) {
      ::connect(c, reinterpret_cast<const sockaddr*>(&d), largo);
      pollfd p{c, POLLOUT, 0};
      if (::poll(&p, 1, 700) == 1) {
        int err = 0;
        socklen_t l = sizeof err;
        ::getsockopt(c, SOL_SOCKET, SO_ERROR, &err, &l);
        llego = err == 0;
      }
    } else {
      const char x = 'x';
      ::sendto(c, &x, 1, 0, reinterpret_cast<const sockaddr*>(&d), largo);
      pollfd p{r, POLLIN, 0};
      llego = ::poll(&p, 1, 700) == 1;
    }
    ::close(c);
    ::close(r);
    return llego;
  }

  void comprobar(const std::vector<Flujo>& flujos) {
    for (const auto& f : flujos) EXPECT_EQ(llega(f), f.llega) << f.que;
  }

  // Los rechazos llegan por NFLOG en otro hilo, que primero los cuenta y
  // luego escribe la línea: se espera, como mucho 5 s, a que estén la cuenta
  // y las líneas esperadas.
  std::uint64_t esperar_rechazados(std::uint64_t al_menos, std::size_t lineas) {
    for (int i = 0; i < 250; ++i) {
      if (cf->rechazos()->rechazados() >= al_menos && captura.con("tavro rechazado").size() >= lineas) break;
      std::this_thread::sleep_for(20ms);
    }
    return cf->rechazos()->rechazados();
  }

  EspacioDeRed a{"fa"}, b{"fb"};
  std::string va, vb;
  Llaves tablet = llaves(14);
  kit::RelojVirtual reloj;
  std::unique_ptr<Cortafuegos> cf;
  registro::pruebas::Captura captura;
};

TEST_F(CortafuegosNft, LaPoliticaSeCumpleConPaquetesReales) {
  const auto reglas_con_8080 = std::vector<ReglaAcceso>{
      {Extremo::de_etiqueta(OFICINA), Extremo::de_etiqueta(SERVIDORES), tcp({{22, 22}, {8080, 8080}})},
      {Extremo::de_equipo(pc.publica), Extremo::de_equipo(nas.publica), udp({{53, 53}})},
  };
  politica(reglas_con_8080);
  ASSERT_TRUE(aplicar().ok());
  const auto pc4 = v4(10), pc6 = v6(pc), tablet4 = v4(14), tablet6 = v6(tablet);
  comprobar({
      {"tcp4/22", pc4, true, 22, true},          {"tcp6/22", pc6, true, 22, true},
      {"tcp4/8080", pc4, true, 8080, true},      {"tcp4/23 no está en la política", pc4, true, 23, false},
      {"tcp6/23", pc6, true, 23, false},         {"udp4/53", pc4, false, 53, true},
      {"udp6/53", pc6, false, 53, true},         {"udp4/54", pc4, false, 54, false},
      {"udp6/54", pc6, false, 54, false},        {"tcp4/22 de quien aún no es miembro", tablet4, true, 22, false},
  });
  EXPECT_GE(esperar_rechazados(5, 5), 5u);
  EXPECT_EQ(captura.con("tavro rechazado origen=Some(10.8.0.10) protocolo=Some(6) puerto=Some(23)").size(), 1u);

  // Un miembro nuevo: solo sus direcciones se añaden.
  captura.vaciar();
  miembro(tablet, "tablet", {OFICINA}, ip(10, 8, 0, 14));
  ASSERT_TRUE(aplicar().ok());
  EXPECT_EQ(captura.con("cortafuegos al día"),
            std::vector<std::string>{"orden DEBUG tavro::politica: cortafuegos al día altas=2 bajas=0\n"});
  comprobar({{"tablet tcp4/22", tablet4, true, 22, true},
             {"tablet tcp6/22", tablet6, true, 22, true},
             {"tablet udp4/53 es solo de pc", tablet4, false, 53, false}});

  // Revocado: sus direcciones se quitan, y nada más.
  captura.vaciar();
  revocar(tablet);
  ASSERT_TRUE(aplicar().ok());
  EXPECT_EQ(captura.con("cortafuegos al día"),
            std::vector<std::string>{"orden DEBUG tavro::politica: cortafuegos al día altas=0 bajas=2\n"});
  comprobar({{"tablet revocada tcp4/22", tablet4, true, 22, false},
             {"tablet revocada tcp6/22", tablet6, true, 22, false},
             {"pc sigue tcp6/22", pc6, true, 22, true}});

  // Se quita el puerto 8080 de la política: vale tras una sola aplicación.
  politica({{Extremo::de_etiqueta(OFICINA), Extremo::de_etiqueta(SERVIDORES), tcp({{22, 22}})}, reglas_con_8080[1]});
  ASSERT_TRUE(aplicar().ok());
  comprobar({{"tcp4/8080 ya no", pc4, true, 8080, false}, {"tcp4/22 sigue", pc4, true, 22, true}});

  // Al destruirse, la tabla desaparece con su sesión.
  cf.reset();
  comprobar({{"sin cortafuegos, tcp4/23 llega", pc4, true, 23, true}});
}

TEST_F(CortafuegosNft, UnaRafagaDeCincuentaDaCincoLineasYLuegoUnaCadaSeisSegundos) {
  politica({{Extremo::de_etiqueta(OFICINA), Extremo::de_etiqueta(SERVIDORES), tcp({{22, 22}})}});
  ASSERT_TRUE(aplicar().ok());
  captura.vaciar();
  const auto r = a.en([] { return receptor(false, true, 23); });
  socklen_t largo = 0;
  const auto d = direccion(v4(11), 23, largo);
  std::vector<int> clientes;
  for (int i = 0; i < 50; ++i) {
    const int c = b.en([&] { return cliente(v4(10), true); });
    ::connect(c, reinterpret_cast<const sockaddr*>(&d), largo);
    clientes.push_back(c);
  }
  const auto contados = esperar_rechazados(50, 5);
  // Se cierran antes de que el núcleo repita ningún SYN (al segundo).
  for (const int c : clientes) ::close(c);
  EXPECT_GE(contados, 50u);
  EXPECT_EQ(captura.con("tavro rechazado").size(), 5u);

  // Seis segundos después, un rechazo más se registra.
  reloj.avanzar(6s);
  const int c = b.en([&] { return cliente(v4(10), true); });
  ::connect(c, reinterpret_cast<const sockaddr*>(&d), largo);
  esperar_rechazados(contados + 1, 6);
  ::close(c);
  ::close(r);
  EXPECT_EQ(captura.con("tavro rechazado").size(), 6u);
  EXPECT_EQ(cf->rechazos_nuevos(), cf->rechazos()->rechazados());
}

}  // namespace
}  // namespace tavro::politica
