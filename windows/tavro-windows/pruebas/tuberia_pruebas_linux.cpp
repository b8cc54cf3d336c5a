#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <grp.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tavro_windows/tuberia.hpp"

namespace tavro::windows {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class TuberiaLinux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "hace falta root";
    char plantilla[] = "/tmp/tavro-tuberia-XXXXXX";
    ASSERT_NE(::mkdtemp(plantilla), nullptr);
    raiz_ = plantilla;
    ASSERT_EQ(::chmod(plantilla, 0755), 0);
    nombre_ = (raiz_ / "api" / "tavro.sock").string();
  }
  void TearDown() override {
    if (!raiz_.empty()) fs::remove_all(raiz_);
  }
  fs::path raiz_;
  std::string nombre_;
};

// Conecta un cliente al socket de la API y manda un byte; -1 si no pudo.
int conectar_y_escribir(const std::string& nombre) {
  sockaddr_un d{};
  d.sun_family = AF_UNIX;
  std::memcpy(d.sun_path, nombre.c_str(), nombre.size() + 1);
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&d), sizeof d) != 0) return -1;
  return s;
}

// Corre `esperar_cliente` de una instancia hasta que termine.
Hecho esperar(asio::io_context& io, TuberiaServidor& instancia) {
  Hecho resultado = Error::mensaje("no terminó");
  asio::co_spawn(io, [&]() -> asio::awaitable<void> { resultado = co_await instancia.esperar_cliente(); },
                 asio::detached);
  io.run_for(5s);
  io.restart();
  return resultado;
}

TEST_F(TuberiaLinux, ServidorYClienteConIdentidad) {
  asio::io_context io;
  auto servidor = crear_tuberia_servidor(io.get_executor(), nombre_, true);
  ASSERT_TRUE(servidor.ok()) << servidor.error().texto();
  struct stat st {};
  ASSERT_EQ(::stat(nombre_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0666u);  // cualquier cuenta local puede hablar con el servicio
  ASSERT_EQ(::stat(fs::path(nombre_).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 0777, 0755u);  // pero solo root puede poner ahí otro socket

  // Un cliente de otra cuenta: un hijo con uid 1234.
  const pid_t hijo = ::fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(4321) != 0 || ::setuid(1234) != 0) ::_exit(10);
    const int s = conectar_y_escribir(nombre_);
    if (s < 0 || ::write(s, "x", 1) != 1) ::_exit(11);
    char c;
    ::_exit(::read(s, &c, 1) == 1 && c == 'y' ? 0 : 12);
  }
  ASSERT_TRUE(esperar(io, *servidor).ok());
  auto token = servidor->token_del_cliente();
  ASSERT_TRUE(token.ok()) << token.error().texto();
  EXPECT_EQ(usuario_del_token(*token)->texto_o_vacio(), "S-1-22-1-1234");
  EXPECT_TRUE(*token_es_miembro(*token, Sid::de_texto("S-1-22-2-4321").valor()));
  IdentidadDelToken identidad(*token);
  EXPECT_FALSE(es_administrador_segun(identidad));
  char c = 0;
  ASSERT_EQ(asio::read(servidor->flujo(), asio::buffer(&c, 1)), 1u);
  EXPECT_EQ(c, 'x');
  asio::write(servidor->flujo(), asio::buffer("y", 1));
  int estado = 0;
  ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
  EXPECT_EQ(WEXITSTATUS(estado), 0);

  // Otra instancia del mismo nombre atiende al siguiente cliente, que es root.
  auto segunda = crear_tuberia_servidor(io.get_executor(), nombre_, false);
  ASSERT_TRUE(segunda.ok()) << segunda.error().texto();
  std::thread cliente([&] {
    const int s = conectar_y_escribir(nombre_);
    if (s >= 0) ::close(s);
  });
  ASSERT_TRUE(esperar(io, *segunda).ok());
  cliente.join();
  auto token_root = segunda->token_del_cliente();
  ASSERT_TRUE(token_root.ok());
  IdentidadDelToken identidad_root(*token_root);
  EXPECT_TRUE(es_administrador_segun(identidad_root));
}

TEST_F(TuberiaLinux, ClienteVeAlDuenoDelServidor) {
  // Sin servidor, la tubería no existe.
  auto sin_servidor = abrir_tuberia_cliente(nombre_, 100ms);
  ASSERT_FALSE(sin_servidor.ok());
  EXPECT_EQ(sin_servidor.error().categoria(), Categoria::no_encontrado);
  asio::io_context io;
  auto servidor = crear_tuberia_servidor(io.get_executor(), nombre_, true);
  ASSERT_TRUE(servidor.ok()) << servidor.error().texto();
  auto cliente = abrir_tuberia_cliente(nombre_, 1s);
  ASSERT_TRUE(cliente.ok()) << cliente.error().texto();
  auto dueno = dueno_de_la_tuberia(*cliente);
  ASSERT_TRUE(dueno.ok()) << dueno.error().texto();
  EXPECT_EQ(dueno->texto_o_vacio(), "S-1-5-18");  // el servicio corre como root
  ASSERT_TRUE(esperar(io, *servidor).ok());
  // El cliente escribe con plazo y el servidor lo lee.
  const std::string texto = "hola";
  ASSERT_TRUE(
      escribir_con_plazo(*cliente, std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()), 1s)
          .ok());
  char bufer[4];
  ASSERT_EQ(asio::read(servidor->flujo(), asio::buffer(bufer, 4)), 4u);
  EXPECT_EQ(std::string(bufer, 4), texto);
}

TEST_F(TuberiaLinux, SegundoServidorRechazado) {
  asio::io_context io;
  auto primero = crear_tuberia_servidor(io.get_executor(), nombre_, true);
  ASSERT_TRUE(primero.ok()) << primero.error().texto();
  // En el mismo proceso.
  EXPECT_FALSE(crear_tuberia_servidor(io.get_executor(), nombre_, true).ok());
  // Y desde otro proceso, aunque pida una instancia más.
  for (bool primera : {true, false}) {
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      asio::io_context otro;
      ::_exit(crear_tuberia_servidor(otro.get_executor(), nombre_, primera).ok() ? 1 : 0);
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
    EXPECT_EQ(WEXITSTATUS(estado), 0) << "primera=" << primera;
  }
  // El socket del primero sigue en su sitio y atiende.
  const int s = conectar_y_escribir(nombre_);
  EXPECT_GE(s, 0);
  if (s >= 0) ::close(s);
}

TEST_F(TuberiaLinux, SocketViejoSeReemplazaYSeQuitaAlFinal) {
  ASSERT_EQ(::mkdir(fs::path(nombre_).parent_path().c_str(), 0755), 0);
  {
    // Un servidor que murió sin limpiar deja su socket.
    sockaddr_un d{};
    d.sun_family = AF_UNIX;
    std::memcpy(d.sun_path, nombre_.c_str(), nombre_.size() + 1);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&d), sizeof d), 0);
    ::close(s);
  }
  ASSERT_TRUE(fs::exists(nombre_));
  ASSERT_LT(conectar_y_escribir(nombre_), 0);
  asio::io_context io;
  {
    auto servidor = crear_tuberia_servidor(io.get_executor(), nombre_, true);
    ASSERT_TRUE(servidor.ok()) << servidor.error().texto();
    const int s = conectar_y_escribir(nombre_);
    EXPECT_GE(s, 0);
    if (s >= 0) ::close(s);
  }
  EXPECT_FALSE(fs::exists(nombre_));
  // Otra cosa que no es un socket no se borra.
  std::ofstream(nombre_) << "no es un socket";
  EXPECT_FALSE(crear_tuberia_servidor(io.get_executor(), nombre_, true).ok());
  EXPECT_TRUE(fs::exists(nombre_));
}

TEST_F(TuberiaLinux, CarpetaQueOtrosPuedenEscribir) {
  const std::string abierta = (raiz_ / "abierta").string();
  ASSERT_EQ(::mkdir(abierta.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(abierta.c_str(), 0777), 0);
  asio::io_context io;
  auto servidor = crear_tuberia_servidor(io.get_executor(), abierta + "/tavro.sock", true);
  ASSERT_FALSE(servidor.ok());
  EXPECT_EQ(servidor.error().texto(), abierta + " no es una carpeta segura para la tubería");
}

TEST(TuberiaParLinux, BuferesDe256KiB) {
  auto par = crear_par_de_tuberias();
  ASSERT_TRUE(par.ok());
  for (const Handle* h : {&par->servidor, &par->cliente}) {
    for (int opcion : {SO_SNDBUF, SO_RCVBUF}) {
      int valor = 0;
      socklen_t largo = sizeof valor;
      ASSERT_EQ(::getsockopt(h->fd(), SOL_SOCKET, opcion, &valor, &largo), 0);
      EXPECT_GE(valor, 256 * 1024);  // el núcleo guarda el doble de lo pedido
    }
    EXPECT_TRUE(::fcntl(h->fd(), F_GETFD) & FD_CLOEXEC);  // no heredables
  }
}

TEST(TuberiaPanelLinux, AbreElSocketAbstractoDelPanel) {
  const std::string id = "00112233445566778899aabbccddeeff";
  // Sin panel escuchando no hay nada que abrir.
  EXPECT_FALSE(abrir_tuberia_del_panel(id, 'e').ok());
  const std::string nombre = nombre_tuberia_del_panel(id, 'e');
  sockaddr_un d{};
  d.sun_family = AF_UNIX;
  std::memcpy(d.sun_path + 1, nombre.data(), nombre.size());
  const int escucha = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(::bind(escucha, reinterpret_cast<sockaddr*>(&d),
                   static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + nombre.size())),
            0);
  ASSERT_EQ(::listen(escucha, 1), 0);
  auto h = abrir_tuberia_del_panel(id, 'e');
  ASSERT_TRUE(h.ok()) << h.error().texto();
  const int aceptado = ::accept(escucha, nullptr, nullptr);
  ASSERT_GE(aceptado, 0);
  ucred quien{};
  socklen_t largo = sizeof quien;
  ASSERT_EQ(::getsockopt(aceptado, SOL_SOCKET, SO_PEERCRED, &quien, &largo), 0);
  EXPECT_EQ(quien.pid, ::getpid());  // el panel puede comprobar que es su proceso
  EXPECT_EQ(::write(h->fd(), "s\n", 2), 2);
  ::close(aceptado);
  ::close(escucha);
}

TEST(ConPlazoLinux, EscrituraEnTuberiaLlenaNoSePasaDelPlazo) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  Handle lectura(p[0]), escritura(p[1]);
  // Nadie lee: 1 MiB no cabe en la tubería y la escritura vence el plazo.
  const std::vector<std::uint8_t> mucho(1 << 20, 7);
  auto r = escribir_con_plazo(escritura, mucho, 100ms);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "el servicio no respondió a tiempo");
  // Una lectura sin plazo devuelve lo que haya llegado.
  std::array<std::uint8_t, 8> bufer{};
  auto leido = leer_con_plazo(lectura, bufer, std::nullopt);
  ASSERT_TRUE(leido.ok());
  EXPECT_EQ(*leido, bufer.size());
}

TEST(TomarHandleEstandar, SoloUnSocketDeFlujo) {
  const int guardada = ::dup(0);
  ASSERT_GE(guardada, 0);
  // Ni un archivo normal, ni una FIFO (un solo sentido: leer de su extremo de
  // escritura esperaría para siempre), ni un socket de datagramas se toman, y
  // se quedan donde estaban.
  FILE* archivo = std::tmpfile();
  ASSERT_NE(archivo, nullptr);
  int fifo[2];
  ASSERT_EQ(::pipe(fifo), 0);
  int datagramas[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, datagramas), 0);
  for (const int fd : {::fileno(archivo), fifo[0], fifo[1], datagramas[0]}) {
    SCOPED_TRACE(fd);
    ASSERT_EQ(::dup2(fd, 0), 0);
    auto mal = tomar_handle_estandar(Estandar::entrada);
    ASSERT_FALSE(mal.ok());
    EXPECT_EQ(mal.error().texto(), "el handle estándar no es una tubería");
    struct stat a {}, b {};
    ASSERT_EQ(::fstat(0, &a), 0);
    ASSERT_EQ(::fstat(fd, &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
  }
  for (const int fd : {fifo[0], fifo[1], datagramas[0], datagramas[1]}) ::close(fd);
  // Un extremo de un par de sockets se toma y en su lugar queda /dev/null.
  int p[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, p), 0);
  ASSERT_EQ(::dup2(p[0], 0), 0);
  ::close(p[0]);
  auto tomado = tomar_handle_estandar(Estandar::entrada);
  ASSERT_TRUE(tomado.ok()) << tomado.error().texto();
  ASSERT_EQ(::write(p[1], "z", 1), 1);
  char c = 0;
  EXPECT_EQ(::read(tomado->fd(), &c, 1), 1);
  EXPECT_EQ(c, 'z');
  EXPECT_EQ(::read(0, &c, 1), 0);  // /dev/null: fin de archivo
  ::close(p[1]);
  ::dup2(guardada, 0);
  ::close(guardada);
  std::fclose(archivo);
}

}  // namespace
}  // namespace tavro::windows
