// Una pasarela que solo habla NAT-PMP (como muchas de casa): contesta a PCP
// con «versión no admitida», y el cliente sigue por NAT-PMP, pide la
// dirección externa, el mapeo y lo renueva. La pasarela es un contestador de
// la prueba en el espacio de R (miniupnpd habla PCP y no sirve aquí); lo que
// se prueba es el cliente, en su propio proceso en el espacio de E.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "descubrimiento/pruebas/proceso_en_espacio.hpp"
#include "tavro_pruebas/espacio_de_red.hpp"

namespace nexo::pruebas {
namespace {

using tavro::pruebas::EspacioDeRed;

class PasarelaNatPmp {
 public:
  explicit PasarelaNatPmp(const EspacioDeRed& r) {
    fd_ = r.en([] {
      const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(5351);
      ::inet_pton(AF_INET, "192.168.77.1", &a.sin_addr);
      if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
      }
      return fd;
    });
    if (fd_ >= 0) hilo_ = std::thread([this] { contestar(); });
  }
  ~PasarelaNatPmp() {
    parar_ = true;
    if (hilo_.joinable()) hilo_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool lista() const { return fd_ >= 0; }
  int peticiones_pcp() const { return pcp_; }
  int mapeos() const { return mapeos_; }

 private:
  void contestar() {
    while (!parar_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      std::uint8_t b[1100];
      sockaddr_in de{};
      socklen_t largo = sizeof de;
      const auto n = ::recvfrom(fd_, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&de), &largo);
      if (n < 2) continue;
      std::vector<std::uint8_t> r;
      const std::uint8_t epoca[4] = {0, 0, 0, 42};
      if (b[0] == 2) {
        ++pcp_;
        r = {0, static_cast<std::uint8_t>(128 + b[1]), 0, 1};  // versión no admitida
        r.insert(r.end(), epoca, epoca + 4);
      } else if (b[0] == 0 && b[1] == 0 && n == 2) {
        r = {0, 128, 0, 0};
        r.insert(r.end(), epoca, epoca + 4);
        r.insert(r.end(), {11, 0, 0, 9});
      } else if (b[0] == 0 && b[1] == 1 && n == 12) {
        ++mapeos_;
        r = {0, 129, 0, 0};
        r.insert(r.end(), epoca, epoca + 4);
        r.insert(r.end(), {b[4], b[5], 0x9c, 0x40});  // su puerto interno y el externo 40000
        r.insert(r.end(), b + 8, b + 12);             // la vida pedida
      } else {
        continue;
      }
      ::sendto(fd_, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&de), largo);
    }
  }
  int fd_ = -1;
  std::atomic<bool> parar_{false};
  std::atomic<int> pcp_{0}, mapeos_{0};
  std::thread hilo_;
};

TEST(PasarelaDeSoloNatPmp, ElClienteBajaANatPmpYRenueva) {
  EspacioDeRed r("pr"), e("pe");
  if (!r.listo() || !e.listo()) GTEST_SKIP() << "hacen falta root y espacios de red";
  ASSERT_TRUE(tavro::pruebas::unir_con_veth(e, "e0", r, "rl"));
  ASSERT_TRUE(e.ip("addr add 192.168.77.2/24 dev e0") && e.ip("route add default via 192.168.77.1"));
  ASSERT_TRUE(r.ip("addr add 192.168.77.1/24 dev rl"));
  PasarelaNatPmp pasarela(r);
  ASSERT_TRUE(pasarela.lista());
  ProcesoEnEspacio equipo(e, NEXO_VECINO, {"candidatos", "5", "--descubrimiento", "--vida-mapeo", "4", "--puerto", "4433"});
  std::vector<std::string> candidatos;
  std::string mapeo;
  while (auto l = equipo.linea()) {
    if (l->rfind("candidato ", 0) == 0) candidatos.push_back(l->substr(10));
    if (l->rfind("mapeo ", 0) == 0) mapeo = l->substr(6);
    if (*l == "fin") break;
  }
  EXPECT_NE(std::find(candidatos.begin(), candidatos.end(), "11.0.0.9:40000"), candidatos.end()) << mapeo;
  ASSERT_EQ(mapeo.rfind("NAT-PMP 1 ", 0), 0u) << mapeo;
  EXPECT_GE(std::stoi(mapeo.substr(10)), 1) << mapeo;
  // Solo la primera ronda prueba PCP; las renovaciones van directas a NAT-PMP.
  EXPECT_EQ(pasarela.peticiones_pcp(), 1);
  EXPECT_GE(pasarela.mapeos(), 2);
}

}  // namespace
}  // namespace nexo::pruebas
