// El modo del panel dentro de este proceso: las tres tuberías pasan a ser la
// entrada, la salida y el error estándar, y con la salida reservada el texto
// va al dispositivo nulo y solo las tramas llegan al panel. Al final se
// devuelven los descriptores estándar de la prueba.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "consola/panel.hpp"
#include "consola/salida.hpp"
#include "proto/trama.hpp"

namespace tavro::consola {
namespace {

// Listens on an abstract socket: the first byte of sun_path stays zero and the name starts at
// index 1, so no file is created. The length must count exactly that zero and the name, because
// trailing zeros would be part of the address: a 46-byte panel name gives 47 bytes after the
// family field.
int escuchar(const std::string& nombre) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un d{};
  d.sun_family = AF_UNIX;
  std::memcpy(d.sun_path + 1, nombre.data(), nombre.size());
  const auto largo = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + nombre.size());
  if (::bind(s, reinterpret_cast<sockaddr*>(&d), largo) != 0 || ::listen(s, 1) != 0) return -1;
  return s;
}

// Lo que haya llegado en el plazo, sin esperar a un cierre.
std::string lo_que_llego(int fd, int plazo_ms) {
  std::string r;
  pollfd p{fd, POLLIN, 0};
  // The time limit starts again at each pass, so reading ends after a quiet interval of plazo_ms,
  // or at a close or an error.
  while (::poll(&p, 1, plazo_ms) > 0) {
    char b[4096];
    const ssize_t n = ::recv(fd, b, sizeof b, MSG_DONTWAIT);
    if (n <= 0) break;
    r.append(b, static_cast<std::size_t>(n));
  }
  return r;
}

// Plays the panel's side with three listening sockets. In both arrays index 0 is the program's
// input, 1 its output and 2 its errors, following the suffix order.
struct PanelDePrueba {
  std::string id;
  int escuchas[3] = {-1, -1, -1};
  int conexiones[3] = {-1, -1, -1};
  std::thread aceptar;
  explicit PanelDePrueba(std::string i) : id(std::move(i)) {
    const char sufijos[] = {'e', 's', 'r'};
    for (int k = 0; k < 3; ++k) escuchas[k] = escuchar("tavro-panel-" + id + "-" + sufijos[k]);
    // Accepts in the same order in which conectar opens the pipes. The thread writes conexiones,
    // so it must be joined before the array is read.
    aceptar = std::thread([this] {
      for (int k = 0; k < 3; ++k) conexiones[k] = ::accept4(escuchas[k], nullptr, nullptr, SOCK_CLOEXEC);
    });
  }
  ~PanelDePrueba() {
    // Shutting down the listeners wakes an accept4 still waiting for a client; without it the join
    // below could block forever.
    for (int s : escuchas) ::shutdown(s, SHUT_RDWR);
    if (aceptar.joinable()) aceptar.join();
    for (int k = 0; k < 3; ++k) {
      ::close(escuchas[k]);
      ::close(conexiones[k]);
    }
  }
};

TEST(ModoPanel, LasTuberiasSonLosEstandaresYLaSalidaQuedaParaLasTramas) {
  // The connection is process-wide state that nothing here clears, so this test needs a process in
  // which no panel has connected yet.
  ASSERT_FALSE(panel_conectado());
  // Text still buffered must leave before descriptors 1 and 2 change, or it would end up in the
  // panel's sockets.
  std::fflush(stdout);
  std::fflush(stderr);
  const int guardados[3] = {::dup(0), ::dup(1), ::dup(2)};
  PanelDePrueba panel("0123456789abcdef0123456789abcdef");
  const auto conectado = conectar_tuberias_del_panel("--tuberias=" + panel.id);
  // Returns once the three connections have been accepted, which makes panel.conexiones ready for
  // the reads further down.
  panel.aceptar.join();
  std::string salida, errores;
  Hecho segunda;
  if (conectado.ok()) {
    escribir_salida("texto antes de reservar\n");
    const auto apartada = apartar_salida_estandar();
    escribir_salida("texto para nadie\n");
    proto::SalidaPanel trama;
    trama.salida.poner<proto::TipoSalida::Huella>("una huella");
    escribir_salida_panel(trama);
    escribir_error("error: al panel\n");
    EXPECT_TRUE(apartada.ok());
    // Otro panel no puede conectarse encima del primero.
    PanelDePrueba otro("fedcba9876543210fedcba9876543210");
    // conectar opens all three pipes before it notices the existing connection, so the second
    // panel's thread also gets its three clients and the join ends.
    segunda = conectar_tuberias_del_panel("--tuberias=" + otro.id);
    otro.aceptar.join();
  }
  // Restoring comes before the fatal checks: an ASSERT returns at once and would leave the rest of
  // the process writing to the panel.
  for (int k = 0; k < 3; ++k) {
    ::dup2(guardados[k], k);
    ::close(guardados[k]);
  }
  ASSERT_TRUE(conectado.ok()) << conectado.error().texto();
  EXPECT_TRUE(panel_conectado());
  EXPECT_TRUE(en_modo_panel());
  salida = lo_que_llego(panel.conexiones[1], 500);
  errores = lo_que_llego(panel.conexiones[2], 500);
  proto::SalidaPanel esperada;
  esperada.salida.poner<proto::TipoSalida::Huella>("una huella");
  const auto bytes = proto::codificar_trama(esperada);
  // The text from before the reservation and the frame arrive in that order, with nothing from
  // "texto para nadie", which went to the null device.
  EXPECT_EQ(salida, "texto antes de reservar\n" + std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(errores, "error: al panel\n");
  ASSERT_FALSE(segunda.ok());
  EXPECT_EQ(segunda.error().texto(), "no se pudo conectar con el panel: el panel ya está conectado");
}

TEST(ModoPanel, IdentificadoresMalos) {
  // The lengths 31 and 33 fail the size check; the other two have 32 characters and fail on the
  // uppercase letter and on the "g".
  for (const std::string& malo : {"--tuberias=" + std::string(31, 'a'), "--tuberias=" + std::string(33, 'a'),
                                 "--tuberias=" + std::string(32, 'A'), "--tuberias=" + std::string(31, 'a') + "g"}) {
    const auto r = conectar_tuberias_del_panel(malo);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().texto(), "no se pudo conectar con el panel: identificador de tuberías del panel inválido");
  }
}

}  // namespace
}  // namespace tavro::consola
