// La interfaz TUN de verdad, cada caso en su propio espacio de red (creado
// con unshare para el hilo de la prueba y que desaparece con él): lo que el
// núcleo dice de ella, paquetes en los dos sentidos, su final con la última
// referencia y los errores de nombre y de derechos.

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "canal/paquetes.hpp"
#include "canal/puentes.hpp"
#include "canal/tuberia_asincrona.hpp"
#include "kit/plazo.hpp"
#include "kit/runtime.hpp"
#include "registro/capas.hpp"
#include "registro/pruebas/captura.hpp"
#include "tavro_windows/tuberia.hpp"
#include "tunel/interfaz/interfaz.hpp"

namespace tavro::interfaz {
namespace {

using Bytes = std::vector<std::uint8_t>;

DireccionIp ip(const char* t) { return *DireccionIp::de_texto(t); }

std::string salida_de(const std::string& orden) {
  std::string r;
  if (FILE* f = ::popen((orden + " 2>&1").c_str(), "r")) {
    char b[512];
    while (std::fgets(b, sizeof b, f)) r += b;
    ::pclose(f);
  }
  return r;
}

AjustesInterfaz ajustes(bool con_ipv4) {
  AjustesInterfaz a;
  a.nombre = "tavro0";
  a.mtu = 1400;
  a.ipv6 = {ip("fd11:2233:4455:6677::1"), 48};
  if (con_ipv4) a.ipv4 = DireccionConPrefijo{DireccionIp::v4(10, 200, 3, 4), 16};
  return a;
}

// Cada caso en un espacio de red nuevo: el hilo de la prueba entra en él y
// vuelve al suyo al terminar, pase lo que pase; lo que quede dentro (la
// interfaz incluida) se va con el espacio.
class EnEspacioPropio : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "hace falta root para crear espacios de red e interfaces";
    original_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(original_, 0);
    if (::unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "no se puede crear un espacio de red: " << std::strerror(errno);
    auto r = kit::crear_runtime();
    ASSERT_TRUE(r.ok());
    runtime_.emplace(std::move(r).valor());
  }
  void TearDown() override {
    runtime_.reset();
    if (original_ >= 0) {
      EXPECT_EQ(::setns(original_, CLONE_NEWNET), 0);
      ::close(original_);
    }
  }
  std::shared_ptr<InterfazVirtual> crear(const AjustesInterfaz& a) {
    auto r = crear_interfaz(a, runtime_->ejecutor());
    EXPECT_TRUE(r.ok()) << r.error().texto();
    if (!r.ok()) return nullptr;
    EXPECT_TRUE(con_ruta_local(a.ipv6.direccion)) << "la dirección " << a.ipv6.direccion.texto()
                                                  << " no llegó a recibir paquetes";
    return std::move(r).valor();
  }
  // El núcleo pone la ruta local de una dirección IPv6 (la que le entrega lo
  // que llega para ella) desde su cola de trabajo, un poco después de que la
  // dirección aparezca; con la máquina cargada, un paquete escrito en la
  // interfaz enseguida se tira como si fuera para otro. Se espera a verla.
  bool con_ruta_local(const DireccionIp& d) {
    const auto orden = "ip -6 route show table local " + d.texto();
    const auto fin = runtime_->reloj().ahora() + std::chrono::seconds(20);
    while (salida_de(orden).find("local ") == std::string::npos) {
      if (runtime_->reloj().ahora() > fin) return false;
      (void)runtime_->bloquear(kit::dormir(std::chrono::milliseconds(10)));
    }
    return true;
  }
  // Lee de la interfaz, esperando cuando no hay nada, hasta el primer paquete
  // que cumple `buscado` (el núcleo manda también los suyos: MLD, solicitudes
  // de enrutador).
  Bytes leer_hasta(InterfazVirtual& i, std::function<bool(std::span<const std::uint8_t>)> buscado) {
    auto r = sin_colgarse([](InterfazVirtual& i, std::function<bool(std::span<const std::uint8_t>)> buscado)
                              -> kit::Tarea<Bytes> {
      for (;;) {
        auto r = i.recibir();
        if (!r.ok()) {
          ADD_FAILURE() << r.error().texto();
          co_return Bytes{};
        }
        if (*r) {
          if (buscado(**r)) co_return Bytes((*r)->begin(), (*r)->end());
          continue;
        }
        auto e = co_await i.esperar_paquetes();
        if (!e.ok()) {
          ADD_FAILURE() << e.error().texto();
          co_return Bytes{};
        }
        // Una espera abandonada por el plazo vuelve sin error: sin mirarlo,
        // la siguiente no la despertaría nadie y la prueba se colgaría.
        if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none)
          co_return Bytes{};
      }
    }(i, std::move(buscado)));
    return r ? std::move(*r) : Bytes{};
  }
  // Un paquete que no llega hace fallar la prueba en vez de colgarla; el
  // plazo no mide nada.
  template <class T>
  std::optional<T> sin_colgarse(kit::Tarea<T> tarea) {
    auto r = runtime_->bloquear(kit::con_plazo(std::chrono::seconds(20), std::move(tarea)));
    if (!r) ADD_FAILURE() << "el paquete no llegó";
    return r;
  }

  int original_ = -1;
  std::optional<kit::Runtime> runtime_;
};

// --- Lo que el núcleo dice de la interfaz -------------------------------------

class InterfazCreada : public EnEspacioPropio, public ::testing::WithParamInterface<bool> {};

TEST_P(InterfazCreada, TieneSuMtuSusDireccionesYEstaLevantada) {
  const bool con_ipv4 = GetParam();
  auto i = crear(ajustes(con_ipv4));
  ASSERT_TRUE(i);
  EXPECT_EQ(i->nombre(), "tavro0");
  EXPECT_EQ(i->indice(), ::if_nametoindex("tavro0"));

  const auto enlace = salida_de("ip -o link show dev tavro0");
  EXPECT_NE(enlace.find(" mtu 1400 "), std::string::npos) << enlace;
  const auto banderas = enlace.substr(enlace.find('<'), enlace.find('>') - enlace.find('<') + 1);
  EXPECT_NE(banderas.find(",UP"), std::string::npos) << enlace;
  EXPECT_EQ(salida_de("cat /proc/sys/net/ipv6/conf/tavro0/mtu"), "1400\n");

  const auto v6 = salida_de("ip -o -6 addr show dev tavro0 scope global");
  EXPECT_NE(v6.find("inet6 fd11:2233:4455:6677::1/48 "), std::string::npos) << v6;
  const auto v4 = salida_de("ip -o -4 addr show dev tavro0");
  if (con_ipv4) {
    EXPECT_NE(v4.find("inet 10.200.3.4/16 "), std::string::npos) << v4;
    EXPECT_NE(salida_de("ip -4 route show dev tavro0").find("10.200.0.0/16 "), std::string::npos);
  } else {
    EXPECT_EQ(v4, "");
  }
  // Las rutas de los prefijos las pone el núcleo; el programa no añade otras.
  EXPECT_NE(salida_de("ip -6 route show dev tavro0").find("fd11:2233:4455::/48 "), std::string::npos);
  EXPECT_EQ(salida_de("ip -4 route show table main | grep -v ' dev tavro0 ' | grep -c ."), "0\n");
}

INSTANTIATE_TEST_SUITE_P(ConYSinIpv4, InterfazCreada, ::testing::Bool(),
                         [](const auto& p) { return p.param ? std::string("con_ipv4") : std::string("solo_ipv6"); });

// --- Paquetes ----------------------------------------------------------------

std::uint16_t suma(const std::uint8_t* p, std::size_t n, std::uint32_t s = 0) {
  for (std::size_t k = 0; k + 1 < n; k += 2) s += static_cast<std::uint32_t>(p[k] << 8 | p[k + 1]);
  if (n % 2) s += static_cast<std::uint32_t>(p[n - 1] << 8);
  while (s >> 16) s = (s & 0xffff) + (s >> 16);
  return static_cast<std::uint16_t>(s);
}

void poner16(Bytes& b, std::size_t en, std::uint16_t v) {
  b[en] = static_cast<std::uint8_t>(v >> 8);
  b[en + 1] = static_cast<std::uint8_t>(v);
}

// Un paquete IPv6 o IPv4 de `origen` a `destino` con su cabecera (y su suma,
// en IPv4) y `l4` bytes en ceros para lo que va encima.
Bytes paquete_ip(const DireccionIp& origen, const DireccionIp& destino, std::uint8_t protocolo, std::size_t l4,
                 bool no_fragmentar) {
  const bool v6 = origen.es_v6();
  Bytes p((v6 ? 40 : 20) + l4, 0);
  if (v6) {
    p[0] = 0x60;
    poner16(p, 4, static_cast<std::uint16_t>(l4));
    p[6] = protocolo;
    p[7] = 64;
    std::memcpy(&p[8], origen.bytes.data(), 16);
    std::memcpy(&p[24], destino.bytes.data(), 16);
  } else {
    p[0] = 0x45;
    poner16(p, 2, static_cast<std::uint16_t>(p.size()));
    if (no_fragmentar) p[6] = 0x40;
    p[8] = 64;
    p[9] = protocolo;
    std::memcpy(&p[12], origen.bytes.data(), 4);
    std::memcpy(&p[16], destino.bytes.data(), 4);
    poner16(p, 10, static_cast<std::uint16_t>(~suma(p.data(), 20)));
  }
  return p;
}

// Un datagrama UDP en un paquete IPv6 o IPv4, con sus sumas de verificación.
Bytes datagrama(const DireccionIp& origen, std::uint16_t po, const DireccionIp& destino, std::uint16_t pd,
                const std::string& datos) {
  const bool v6 = origen.es_v6();
  const std::size_t cabecera = v6 ? 40 : 20, largo_ip = v6 ? 16 : 4;
  const std::size_t udp = 8 + datos.size();
  Bytes p = paquete_ip(origen, destino, 17, udp, false);
  poner16(p, cabecera, po);
  poner16(p, cabecera + 2, pd);
  poner16(p, cabecera + 4, static_cast<std::uint16_t>(udp));
  std::memcpy(&p[cabecera + 8], datos.data(), datos.size());
  // La pseudocabecera: direcciones, largo y protocolo.
  Bytes pseudo(origen.bytes.begin(), origen.bytes.begin() + static_cast<long>(largo_ip));
  pseudo.insert(pseudo.end(), destino.bytes.begin(), destino.bytes.begin() + static_cast<long>(largo_ip));
  pseudo.insert(pseudo.end(), {0, 0, static_cast<std::uint8_t>(udp >> 8), static_cast<std::uint8_t>(udp), 0, 17});
  pseudo.insert(pseudo.end(), p.begin() + static_cast<long>(cabecera), p.end());
  std::uint16_t s = static_cast<std::uint16_t>(~suma(pseudo.data(), pseudo.size()));
  poner16(p, cabecera + 6, s == 0 ? 0xffff : s);
  return p;
}

struct Socket {
  int fd;
  ~Socket() { ::close(fd); }
};

// Un socket UDP en el espacio de la prueba, con un límite de espera para que
// un paquete perdido falle en vez de colgar la prueba.
Socket socket_udp(bool v6, std::uint16_t puerto) {
  Socket s{::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  timeval limite{20, 0};
  ::setsockopt(s.fd, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
  if (puerto != 0) {
    sockaddr_storage d{};
    socklen_t largo;
    if (v6) {
      auto* d6 = reinterpret_cast<sockaddr_in6*>(&d);
      d6->sin6_family = AF_INET6;
      d6->sin6_port = htons(puerto);
      largo = sizeof(sockaddr_in6);
    } else {
      auto* d4 = reinterpret_cast<sockaddr_in*>(&d);
      d4->sin_family = AF_INET;
      d4->sin_port = htons(puerto);
      largo = sizeof(sockaddr_in);
    }
    EXPECT_EQ(::bind(s.fd, reinterpret_cast<sockaddr*>(&d), largo), 0) << std::strerror(errno);
  }
  return s;
}

void enviar_a(const Socket& s, const DireccionIp& destino, std::uint16_t puerto, const std::string& datos) {
  sockaddr_storage d{};
  socklen_t largo;
  if (destino.es_v6()) {
    auto* d6 = reinterpret_cast<sockaddr_in6*>(&d);
    d6->sin6_family = AF_INET6;
    d6->sin6_port = htons(puerto);
    std::memcpy(&d6->sin6_addr, destino.bytes.data(), 16);
    largo = sizeof(sockaddr_in6);
  } else {
    auto* d4 = reinterpret_cast<sockaddr_in*>(&d);
    d4->sin_family = AF_INET;
    d4->sin_port = htons(puerto);
    std::memcpy(&d4->sin_addr, destino.bytes.data(), 4);
    largo = sizeof(sockaddr_in);
  }
  ASSERT_EQ(::sendto(s.fd, datos.data(), datos.size(), 0, reinterpret_cast<sockaddr*>(&d), largo),
            static_cast<ssize_t>(datos.size()))
      << std::strerror(errno);
}

struct Familia {
  const char* nombre;
  const char* propia;  // la de la interfaz
  const char* remota;  // otra de su prefijo, que el núcleo manda por la interfaz
};

void PrintTo(const Familia& f, std::ostream* o) { *o << f.nombre; }

class PaquetesPorLaInterfaz : public EnEspacioPropio, public ::testing::WithParamInterface<Familia> {};

// Lo que el núcleo manda a una dirección del prefijo sale por `recibir`, tal
// cual: la cabecera IP de destino y los datos del datagrama.
TEST_P(PaquetesPorLaInterfaz, LoQueMandaElNucleoSeRecibe) {
  auto i = crear(ajustes(true));
  ASSERT_TRUE(i);
  const auto remota = ip(GetParam().remota);
  const std::string datos = "hola desde el núcleo";
  auto s = socket_udp(remota.es_v6(), 0);
  enviar_a(s, remota, 5000, datos);
  const auto p = leer_hasta(*i, [&](std::span<const std::uint8_t> p) {
    if (remota.es_v6()) return p.size() >= 48 && (p[0] >> 4) == 6 && p[6] == 17 && std::memcmp(&p[24], remota.bytes.data(), 16) == 0;
    return p.size() >= 28 && (p[0] >> 4) == 4 && p[9] == 17 && std::memcmp(&p[16], remota.bytes.data(), 4) == 0;
  });
  ASSERT_FALSE(p.empty());
  const std::size_t cabecera = remota.es_v6() ? 40 : 20;
  ASSERT_EQ(p.size(), cabecera + 8 + datos.size());
  EXPECT_EQ(p[cabecera + 2] << 8 | p[cabecera + 3], 5000);
  EXPECT_EQ(std::string(p.begin() + static_cast<long>(cabecera + 8), p.end()), datos);
}

// Un paquete enviado con `enviar` entra en el núcleo como llegado por la
// interfaz: un socket del equipo recibe el datagrama con su origen.
TEST_P(PaquetesPorLaInterfaz, LoQueSeEnviaLlegaAlNucleo) {
  auto i = crear(ajustes(true));
  ASSERT_TRUE(i);
  const auto propia = ip(GetParam().propia), remota = ip(GetParam().remota);
  auto s = socket_udp(propia.es_v6(), 5001);
  const std::string datos = "hola desde la red";
  auto enviado = i->enviar(datagrama(remota, 4000, propia, 5001, datos));
  ASSERT_TRUE(enviado.ok()) << enviado.error().texto();
  EXPECT_TRUE(*enviado);

  char b[256];
  sockaddr_storage de{};
  socklen_t largo = sizeof de;
  const ssize_t n = ::recvfrom(s.fd, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&de), &largo);
  ASSERT_GE(n, 0) << "no llegó el datagrama: " << std::strerror(errno);
  EXPECT_EQ(std::string(b, static_cast<std::size_t>(n)), datos);
  if (propia.es_v6()) {
    const auto* d6 = reinterpret_cast<const sockaddr_in6*>(&de);
    EXPECT_EQ(std::memcmp(&d6->sin6_addr, remota.bytes.data(), 16), 0);
    EXPECT_EQ(ntohs(d6->sin6_port), 4000);
  } else {
    const auto* d4 = reinterpret_cast<const sockaddr_in*>(&de);
    EXPECT_EQ(std::memcmp(&d4->sin_addr, remota.bytes.data(), 4), 0);
    EXPECT_EQ(ntohs(d4->sin_port), 4000);
  }
}

// La suma de la parte TCP con su pseudocabecera: 0xffff si está bien.
std::uint16_t suma_tcp(const Bytes& p) {
  const bool v6 = (p[0] >> 4) == 6;
  const std::size_t cabecera = v6 ? 40 : 20, largo_ip = v6 ? 16 : 4;
  const std::size_t l4 = p.size() - cabecera;
  Bytes pseudo(p.begin() + (v6 ? 8 : 12), p.begin() + (v6 ? 8 : 12) + static_cast<long>(2 * largo_ip));
  pseudo.insert(pseudo.end(), {0, 0, static_cast<std::uint8_t>(l4 >> 8), static_cast<std::uint8_t>(l4), 0, 6});
  pseudo.insert(pseudo.end(), p.begin() + static_cast<long>(cabecera), p.end());
  return suma(pseudo.data(), pseudo.size());
}

// Un segmento TCP de `origen` a `destino`, con sus sumas y, si se pide, la
// opción de MSS.
Bytes segmento_tcp(const DireccionIp& origen, std::uint16_t po, const DireccionIp& destino, std::uint16_t pd,
                   std::uint32_t secuencia, std::uint32_t ack, std::uint8_t banderas, const Bytes& datos,
                   std::uint16_t mss = 0) {
  const std::size_t cabecera = origen.es_v6() ? 40 : 20, tcp = mss ? 24 : 20;
  Bytes p = paquete_ip(origen, destino, 6, tcp + datos.size(), true);
  poner16(p, cabecera, po);
  poner16(p, cabecera + 2, pd);
  poner16(p, cabecera + 4, static_cast<std::uint16_t>(secuencia >> 16));
  poner16(p, cabecera + 6, static_cast<std::uint16_t>(secuencia));
  poner16(p, cabecera + 8, static_cast<std::uint16_t>(ack >> 16));
  poner16(p, cabecera + 10, static_cast<std::uint16_t>(ack));
  p[cabecera + 12] = static_cast<std::uint8_t>(tcp / 4 << 4);
  p[cabecera + 13] = banderas;
  poner16(p, cabecera + 14, 65535);
  if (mss) {
    p[cabecera + 20] = 2;
    p[cabecera + 21] = 4;
    poner16(p, cabecera + 22, mss);
  }
  if (!datos.empty()) std::memcpy(&p[cabecera + tcp], datos.data(), datos.size());
  poner16(p, cabecera + 16, static_cast<std::uint16_t>(~suma_tcp(p)));
  return p;
}

std::uint32_t leer32(std::span<const std::uint8_t> p, std::size_t en) {
  return static_cast<std::uint32_t>(p[en]) << 24 | static_cast<std::uint32_t>(p[en + 1]) << 16 |
         static_cast<std::uint32_t>(p[en + 2]) << 8 | p[en + 3];
}

// Una conexión TCP de verdad con un socket del equipo, haciendo la prueba de
// otro extremo: los segmentos seguidos que se le escriben juntos le llegan
// enteros y en orden, y lo que él manda (que el núcleo entrega en
// supersegmentos) sale por `recibir` en paquetes de la MTU con sus sumas bien.
TEST_P(PaquetesPorLaInterfaz, UnaConexionTcpCruzaEnLosDosSentidos) {
  auto i = crear(ajustes(true));
  ASSERT_TRUE(i);
  const auto propia = ip(GetParam().propia), remota = ip(GetParam().remota);
  const bool v6 = propia.es_v6();
  const std::size_t cabecera = v6 ? 40 : 20;
  Socket escucha{::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  sockaddr_storage d{};
  socklen_t largo;
  if (v6) {
    auto* d6 = reinterpret_cast<sockaddr_in6*>(&d);
    d6->sin6_family = AF_INET6;
    d6->sin6_port = htons(5003);
    largo = sizeof(sockaddr_in6);
  } else {
    auto* d4 = reinterpret_cast<sockaddr_in*>(&d);
    d4->sin_family = AF_INET;
    d4->sin_port = htons(5003);
    largo = sizeof(sockaddr_in);
  }
  ASSERT_EQ(::bind(escucha.fd, reinterpret_cast<sockaddr*>(&d), largo), 0) << std::strerror(errno);
  ASSERT_EQ(::listen(escucha.fd, 1), 0);
  const auto de_la_escucha = [&](std::uint8_t banderas) {
    return [&, banderas](std::span<const std::uint8_t> p) {
      return p.size() >= cabecera + 20 && p[v6 ? 6 : 9] == 6 && (p[cabecera] << 8 | p[cabecera + 1]) == 5003 &&
             (p[cabecera + 13] & banderas) == banderas;
    };
  };

  const std::uint32_t isn = 0x7ffffff0;
  ASSERT_TRUE(*i->enviar(segmento_tcp(remota, 4000, propia, 5003, isn, 0, 0x02, {}, 1200)));
  const auto syn_ack = leer_hasta(*i, de_la_escucha(0x12));
  ASSERT_FALSE(syn_ack.empty());
  const std::uint32_t suyo = leer32(syn_ack, cabecera + 4) + 1;
  ASSERT_TRUE(*i->enviar(segmento_tcp(remota, 4000, propia, 5003, isn + 1, suyo, 0x10, {})));
  timeval limite{20, 0};
  ::setsockopt(escucha.fd, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
  Socket conexion{::accept4(escucha.fd, nullptr, nullptr, SOCK_CLOEXEC)};
  ASSERT_GE(conexion.fd, 0) << std::strerror(errno);
  ::setsockopt(conexion.fd, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);

  // Hacia el equipo: cinco segmentos seguidos en una sola escritura.
  Bytes enviados;
  std::vector<Bytes> segmentos;
  for (int k = 0; k < 5; ++k) {
    Bytes datos(k == 4 ? 300 : 1200);
    for (std::size_t n = 0; n < datos.size(); ++n) datos[n] = static_cast<std::uint8_t>(n * 13 + static_cast<std::size_t>(k));
    segmentos.push_back(segmento_tcp(remota, 4000, propia, 5003, isn + 1 + static_cast<std::uint32_t>(enviados.size()),
                                     suyo, k == 4 ? 0x18 : 0x10, datos));
    enviados.insert(enviados.end(), datos.begin(), datos.end());
  }
  const std::vector<std::span<const std::uint8_t>> vistas(segmentos.begin(), segmentos.end());
  const auto escrito = sin_colgarse(i->enviar_varios(vistas));
  ASSERT_TRUE(escrito && escrito->ok());
  Bytes recibidos(enviados.size());
  std::size_t hay = 0;
  while (hay < recibidos.size()) {
    const ssize_t n = ::recv(conexion.fd, recibidos.data() + hay, recibidos.size() - hay, 0);
    ASSERT_GT(n, 0) << "no llegaron los datos: " << std::strerror(errno);
    hay += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(recibidos, enviados);

  // Desde el equipo: lo que manda de una vez.
  Bytes suyos(8000);
  for (std::size_t n = 0; n < suyos.size(); ++n) suyos[n] = static_cast<std::uint8_t>(n * 7 + 1);
  ASSERT_EQ(::send(conexion.fd, suyos.data(), suyos.size(), 0), static_cast<ssize_t>(suyos.size()));
  Bytes llegados(suyos.size());
  std::size_t llegado = 0;
  while (llegado < suyos.size()) {
    const auto p = leer_hasta(*i, [&](std::span<const std::uint8_t> p) {
      return de_la_escucha(0x10)(p) && p.size() > cabecera + static_cast<std::size_t>(p[cabecera + 12] >> 4) * 4;
    });
    ASSERT_FALSE(p.empty());
    EXPECT_LE(p.size(), 1400u);
    if (!v6) {
      EXPECT_EQ(suma(p.data(), 20), 0xffff);
    }
    EXPECT_EQ(suma_tcp(p), 0xffff);
    const std::size_t tcp = static_cast<std::size_t>(p[cabecera + 12] >> 4) * 4;
    const std::size_t en = leer32(p, cabecera + 4) - suyo;
    const std::size_t n = p.size() - cabecera - tcp;
    ASSERT_LE(en + n, llegados.size());
    std::memcpy(&llegados[en], &p[cabecera + tcp], n);
    llegado += n;
  }
  EXPECT_EQ(llegados, suyos);
}

INSTANTIATE_TEST_SUITE_P(Familias, PaquetesPorLaInterfaz,
                         ::testing::Values(Familia{"ipv6", "fd11:2233:4455:6677::1", "fd11:2233:4455:9::99"},
                                           Familia{"ipv4", "10.200.3.4", "10.200.9.9"}),
                         [](const auto& p) { return std::string(p.param.nombre); });

// --- Vida de la interfaz ---------------------------------------------------------

TEST_F(EnEspacioPropio, DesapareceConSuUltimaReferencia) {
  auto i = crear(ajustes(true));
  ASSERT_TRUE(i);
  auto otra = i;
  i.reset();
  EXPECT_NE(::if_nametoindex("tavro0"), 0u) << "se fue con una referencia viva";
  otra.reset();
  EXPECT_EQ(::if_nametoindex("tavro0"), 0u);
  EXPECT_EQ(salida_de("ip -o -6 route show | grep -c fd11:2233:4455::/48"), "0\n");
  // El nombre queda libre: se puede crear otra vez.
  EXPECT_TRUE(crear(ajustes(true)));
}

// Un fallo a medio configurar no deja la interfaz: con IPv6 apagada en el
// espacio, la dirección no se puede poner y el dispositivo se va.
TEST_F(EnEspacioPropio, UnFalloAMedioCrearNoLaDeja) {
  ASSERT_EQ(salida_de("sysctl -qw net.ipv6.conf.default.disable_ipv6=1 net.ipv6.conf.all.disable_ipv6=1"), "");
  auto r = crear_interfaz(ajustes(false), runtime_->ejecutor());
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().texto().find("no se pudo poner la dirección fd11:2233:4455:6677::1/48: "), std::string::npos)
      << r.error().texto();
  EXPECT_EQ(::if_nametoindex("tavro0"), 0u);
}

// --- Errores ----------------------------------------------------------------------

TEST(InterfazTun, UnNombreQueNoValeDaUnErrorClaro) {
  struct Caso {
    const char* nombre;
    const char* texto;
  };
  const Caso casos[] = {
      {"tavro-muy-largo0", "el nombre «tavro-muy-largo0» tiene más de 15 bytes"},
      {"tavro/0", "el nombre «tavro/0» tiene caracteres que no valen para una interfaz"},
      {"tavro 0", "el nombre «tavro 0» tiene caracteres que no valen para una interfaz"},
      {"tavro%d", "el nombre «tavro%d» tiene caracteres que no valen para una interfaz"},
      {"..", "el nombre «..» no vale para una interfaz"},
  };
  auto rt = kit::crear_runtime();
  ASSERT_TRUE(rt.ok());
  for (const auto& c : casos) {
    auto a = ajustes(false);
    a.nombre = c.nombre;
    auto r = crear_interfaz(a, rt->ejecutor());
    ASSERT_FALSE(r.ok()) << c.nombre;
    EXPECT_EQ(r.error().texto(), c.texto);
    EXPECT_EQ(r.error().categoria(), Categoria::entrada_invalida);
  }
  auto a = ajustes(false);
  a.mtu = 900;
  auto r = crear_interfaz(a, rt->ejecutor());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "MTU 900 fuera de 1280 a 65535");
}

// Quita CAP_NET_ADMIN de los tres conjuntos del proceso que llama.
bool quitar_net_admin() {
  __user_cap_header_struct cabecera{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct datos[2] = {};
  if (::syscall(SYS_capget, &cabecera, datos) != 0) return false;
  const unsigned bit = 1u << CAP_NET_ADMIN;  // está en la primera palabra
  datos[0].effective &= ~bit;
  datos[0].permitted &= ~bit;
  datos[0].inheritable &= ~bit;
  return ::syscall(SYS_capset, &cabecera, datos) == 0;
}

// Sin derechos para crear interfaces el error lleva `permiso_denegado`, que es
// lo que hace decir al monitor que hace falta ser administrador. Lo prueba un
// hijo sin CAP_NET_ADMIN, en el mismo espacio de red.
TEST_F(EnEspacioPropio, SinDerechosEsPermisoDenegado) {
  int tubo[2];
  ASSERT_EQ(::pipe2(tubo, O_CLOEXEC), 0);
  const pid_t hijo = ::fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    ::close(tubo[0]);
    std::string informe;
    if (!quitar_net_admin()) {
      informe = "capset";
    } else {
      auto rt = kit::crear_runtime();
      auto r = crear_interfaz(ajustes(true), rt->ejecutor());
      informe = r.ok() ? "creada" : std::to_string(static_cast<int>(r.error().categoria())) + " " + r.error().texto();
    }
    [[maybe_unused]] auto n = ::write(tubo[1], informe.data(), informe.size());
    ::_exit(0);
  }
  ::close(tubo[1]);
  std::string informe;
  char b[512];
  for (ssize_t n; (n = ::read(tubo[0], b, sizeof b)) > 0;) informe.append(b, static_cast<std::size_t>(n));
  ::close(tubo[0]);
  int estado = 0;
  ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
  EXPECT_EQ(informe.substr(0, informe.find(' ')), std::to_string(static_cast<int>(Categoria::permiso_denegado)))
      << informe;
  EXPECT_NE(informe.find("el sistema no creó el dispositivo TUN: Operation not permitted"), std::string::npos)
      << informe;
  EXPECT_EQ(::if_nametoindex("tavro0"), 0u);
}

// --- Con los puentes del monitor -----------------------------------------------

// Un paquete hace el camino entero en cada sentido entre el núcleo y la
// tubería de paquetes por los puentes, y abortarlos con la espera de la
// interfaz en curso no es un error de la interfaz: no se registra, y los
// puentes sueltan la interfaz, que entonces se va.
TEST_F(EnEspacioPropio, LosPuentesLlevanPaquetesYSeAbortanSinError) {
  registro::pruebas::Captura captura;
  ASSERT_TRUE(captura.instalada());
  auto i = crear(ajustes(false));
  ASSERT_TRUE(i);
  auto par = windows::crear_par_de_tuberias();
  ASSERT_TRUE(par.ok()) << par.error().texto();
  auto lado_monitor = canal::TuberiaAsincrona::registrar(runtime_->ejecutor(), std::move(par->servidor));
  auto lado_red = canal::TuberiaAsincrona::registrar(runtime_->ejecutor(), std::move(par->cliente));
  ASSERT_TRUE(lado_monitor.ok() && lado_red.ok());
  auto puentes = canal::PuentesDePaquetes::lanzar(runtime_->ejecutor(), i, *lado_monitor);

  const auto propia = ip("fd11:2233:4455:6677::1"), remota = ip("fd11:2233:4455:9::99");
  auto s = socket_udp(true, 5002);
  enviar_a(s, remota, 5003, "hacia la red");
  const auto datagrama_de_vuelta = datagrama(remota, 5003, propia, 5002, "desde la red");
  const auto recibido = sin_colgarse([](canal::TuberiaAsincrona& red, const Bytes& vuelta,
                                                     int fd) -> kit::Tarea<std::string> {
    // Del núcleo a la tubería: registros de largo y paquete, hasta el nuestro.
    for (;;) {
      std::uint8_t largo[2];
      auto l = co_await canal::leer_exacto(red, largo);
      if (!l.ok() || *l != 2) co_return "la tubería se cerró";
      Bytes p(static_cast<std::size_t>(largo[0] << 8 | largo[1]));
      auto r = co_await canal::leer_exacto(red, p);
      if (!r.ok() || *r != p.size()) co_return "la tubería se cerró";
      if (p.size() > 48 && p[6] == 17 && std::string(p.begin() + 48, p.end()) == "hacia la red") break;
    }
    // De la tubería al núcleo.
    Bytes registro{static_cast<std::uint8_t>(vuelta.size() >> 8), static_cast<std::uint8_t>(vuelta.size())};
    registro.insert(registro.end(), vuelta.begin(), vuelta.end());
    auto e = co_await red.escribir_todo(registro);
    if (!e.ok()) co_return e.error().texto();
    asio::steady_timer t(co_await asio::this_coro::executor);
    for (;;) {
      char b[64];
      const ssize_t n = ::recv(fd, b, sizeof b, MSG_DONTWAIT);
      if (n >= 0) co_return std::string(b, static_cast<std::size_t>(n));
      t.expires_after(std::chrono::milliseconds(5));
      co_await t.async_wait(asio::use_awaitable);
    }
  }(**lado_red, datagrama_de_vuelta, s.fd));
  EXPECT_EQ(recibido, std::optional<std::string>("desde la red"));

  // El puente hacia la red está esperando paquetes de la interfaz.
  puentes.abortar();
  runtime_->bloquear([](std::shared_ptr<InterfazVirtual>& i) -> kit::Tarea<void> {
    asio::steady_timer t(co_await asio::this_coro::executor);
    while (i.use_count() > 1) {
      t.expires_after(std::chrono::milliseconds(1));
      co_await t.async_wait(asio::use_awaitable);
    }
  }(i));
  EXPECT_TRUE(captura.con("error al leer de la interfaz").empty()) << "abortar no es un error de la interfaz";
  i.reset();
  EXPECT_EQ(::if_nametoindex("tavro0"), 0u);
}

}  // namespace
}  // namespace tavro::interfaz
