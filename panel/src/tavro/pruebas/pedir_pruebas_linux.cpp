// El cliente del servicio del panel contra servidores de prueba en sockets
// Unix: lo que contesta, lo que calla, lo que no es del servicio y la
// configuración ilegible, que ni siquiera llega a conectar.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "kit/runtime.hpp"
#include "proto/trama.hpp"
#include "tavro/pedir.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"

namespace panel::tavro {
namespace {

using namespace std::chrono_literals;

int escuchar(const std::string& ruta) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un d{};
  d.sun_family = AF_UNIX;
  std::strncpy(d.sun_path, ruta.c_str(), sizeof d.sun_path - 1);
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&d), sizeof d) != 0 || ::listen(s, 4) != 0) return -1;
  return s;
}

void escribir_todo(int fd, const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  while (n > 0) {
    const ssize_t r = ::send(fd, b, n, MSG_NOSIGNAL);
    if (r <= 0) return;
    b += r;
    n -= static_cast<std::size_t>(r);
  }
}

// La petición entera que llegó, en bytes.
proto::Bytes leer_peticion(int c) {
  proto::Bytes b(4);
  if (::recv(c, b.data(), 4, MSG_WAITALL) != 4) return {};
  const std::uint32_t largo = std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | b[2] << 8 | b[3];
  b.resize(4 + largo);
  if (largo && ::recv(c, b.data() + 4, largo, MSG_WAITALL) != static_cast<ssize_t>(largo)) return {};
  return b;
}

// Un servidor de una sola conexión en un hilo.
class Servidor {
 public:
  Servidor(const std::string& ruta, std::function<void(int)> atender) : socket_(escuchar(ruta)) {
    hilo_ = std::thread([this, atender = std::move(atender)] {
      const int c = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      conexiones_ = 1;
      atender(c);
      ::close(c);
    });
  }
  ~Servidor() {
    ::shutdown(socket_, SHUT_RDWR);
    hilo_.join();
    ::close(socket_);
  }
  bool vale() const { return socket_ >= 0; }
  int conexiones() const { return conexiones_; }

 private:
  int socket_;
  std::atomic<int> conexiones_{0};
  std::thread hilo_;
};

proto::PeticionApi estado() {
  proto::PeticionApi p;
  p.peticion.poner<proto::TipoPeticion::Estado>(true);
  return p;
}

class PedirAlServicio : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "el dueño de un servidor de prueba solo es del servicio como root";
    auto rt = kit::crear_runtime();
    ASSERT_TRUE(rt.ok());
    rt_.emplace(std::move(rt).valor());
  }
  std::string ruta() const { return (carpeta_ / "tavro.sock").string(); }
  ClienteServicio cliente(std::string tuberia) const {
    ClienteServicio c;
    c.programa = "/no/hay/tavro";
    c.tuberia = std::move(tuberia);
    return c;
  }
  ResultadoPanel<proto::RespuestaApi> pedir_estado(std::chrono::nanoseconds plazo = PLAZO_ESTADO) {
    return rt_->bloquear(pedir(estado(), plazo, cliente(ruta())));
  }
  ::tavro::pruebas::CarpetaTemporal carpeta_;
  std::optional<kit::Runtime> rt_;
};

TEST_F(PedirAlServicio, ElEstadoVaEnSeisBytesYLaRespuestaVuelveEntera) {
  proto::Bytes recibida;
  Servidor s(ruta(), [&](int c) {
    recibida = leer_peticion(c);
    proto::RespuestaApi r;
    r.red = "casa";
    // El error de una respuesta no es un fallo de la llamada.
    r.error = "sin respuesta";
    const auto t = proto::codificar_trama(r);
    escribir_todo(c, t.data(), t.size());
  });
  ASSERT_TRUE(s.vale());
  auto r = pedir_estado();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->red, "casa");
  ASSERT_TRUE(r->error);
  EXPECT_EQ(*r->error, "sin respuesta");
  EXPECT_EQ(recibida, (proto::Bytes{0, 0, 0, 2, 0x08, 0x01}));
}

TEST_F(PedirAlServicio, LasRespuestasQueFallanSonUnaDeDosFrases) {
  struct Caso {
    const char* nombre;
    std::function<void(int)> atender;
    std::string frase;
  };
  const Caso casos[] = {
      {"cierra sin contestar", [](int c) { leer_peticion(c); }, SERVICIO_PARADO},
      {"calla", [](int c) {
         leer_peticion(c);
         pollfd p{c, POLLRDHUP, 0};
         ::poll(&p, 1, 10000);  // hasta que el cliente se vaya
       }, SERVICIO_CALLADO},
      {"demasiado grande", [](int c) {
         leer_peticion(c);
         const std::uint8_t cab[4] = {0x00, 0x40, 0x00, 0x01};  // 4194305
         escribir_todo(c, cab, 4);
       }, SERVICIO_PARADO},
      {"mal codificada", [](int c) {
         leer_peticion(c);
         const std::uint8_t t[5] = {0, 0, 0, 1, 0xff};
         escribir_todo(c, t, 5);
       }, SERVICIO_PARADO},
  };
  for (const auto& c : casos) {
    std::filesystem::remove(ruta());
    Servidor s(ruta(), c.atender);
    ASSERT_TRUE(s.vale());
    auto r = pedir_estado(1s);
    ASSERT_FALSE(r.ok()) << c.nombre;
    EXPECT_EQ(r.error(), c.frase) << c.nombre;
  }
}

// El servicio cierra sin contestar justo después del plazo, mientras el
// runtime del panel está ocupado: cuando por fin mira, tiene a la vez el plazo
// vencido y el fallo del hilo. No contestó a tiempo, así que calla.
TEST_F(PedirAlServicio, UnFalloQueLlegaConElPlazoVencidoEsQueCalla) {
  Servidor s(ruta(), [](int c) {
    leer_peticion(c);
    std::this_thread::sleep_for(1100ms);  // pasado el plazo de 1 s
  });
  ASSERT_TRUE(s.vale());
  asio::steady_timer ocupar(rt_->ejecutor(), 900ms);
  ocupar.async_wait([](const std::error_code&) { std::this_thread::sleep_for(500ms); });
  auto r = pedir_estado(1s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), SERVICIO_CALLADO);
}

TEST_F(PedirAlServicio, UnaRespuestaDeJustoElTopeSeDecodifica) {
  Servidor s(ruta(), [](int c) {
    leer_peticion(c);
    proto::RespuestaApi r;
    r.red = std::string(4194304 - 5, 'x');  // clave, varint de 4 bytes y el texto
    const auto t = proto::codificar_trama(r);
    escribir_todo(c, t.data(), t.size());
  });
  ASSERT_TRUE(s.vale());
  auto r = pedir_estado();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->red.size(), 4194304u - 5);
}

TEST_F(PedirAlServicio, SinServicioNoSeEsperaYUnNombreVacioTampocoLlega) {
  for (const std::string& nombre : {ruta(), std::string()}) {
    auto r = rt_->bloquear(pedir(estado(), 5min, cliente(nombre)));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), SERVICIO_PARADO);
  }
}

TEST_F(PedirAlServicio, LaConfiguracionIlegibleFallaSinConectar) {
  Servidor s(ruta(), [](int c) { leer_peticion(c); });
  ASSERT_TRUE(s.vale());
  // El texto tal como lo dejó el arranque del panel.
  const std::string texto = "No se pudo leer /etc/tavro/tavro.conf: " + std::string(std::strerror(EACCES)) + ".";
  ClienteServicio c = cliente("");
  c.tuberia = ErrorDeConfiguracion{texto};
  for (int i = 0; i < 2; ++i) {
    proto::PeticionApi ping;
    ping.peticion.poner<proto::TipoPeticion::Ping>(proto::Bytes(32, 7));
    auto r = rt_->bloquear(pedir(i == 0 ? estado() : ping, PLAZO_PING, c));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), texto);
  }
  EXPECT_EQ(s.conexiones(), 0);
}

// Una tubería con el mismo nombre de una cuenta cualquiera no es el servicio:
// ni un byte de la petición le llega.
TEST_F(PedirAlServicio, UnServidorQueNoEsRootNoRecibeNada) {
  ::chmod(carpeta_.ruta().c_str(), 0777);
  int avisos[2];
  ASSERT_EQ(::pipe(avisos), 0);
  const pid_t hijo = ::fork();
  if (hijo == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    const int s = escuchar(ruta());
    if (::write(avisos[1], "l", 1) != 1) ::_exit(3);
    const int c = ::accept(s, nullptr, nullptr);
    char b;
    // Lo que llegue antes de que el cliente cierre: nada.
    const ssize_t n = ::recv(c, &b, 1, 0);
    ::_exit(n == 0 ? 0 : 2);
  }
  char l;
  ASSERT_EQ(::read(avisos[1 - 1], &l, 1), 1);
  auto r = pedir_estado();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), SERVICIO_PARADO);
  int estado_hijo = 0;
  ::waitpid(hijo, &estado_hijo, 0);
  EXPECT_TRUE(WIFEXITED(estado_hijo) && WEXITSTATUS(estado_hijo) == 0);
  ::close(avisos[0]);
  ::close(avisos[1]);
}

}  // namespace
}  // namespace panel::tavro
