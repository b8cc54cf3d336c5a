// El cliente de la API local contra un servidor de prueba en un socket Unix:
// lo que contesta, lo que calla y uno que no es del servicio.

#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

#include "api/aviso.hpp"
#include "api/cliente.hpp"
#include "proto/trama.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"

namespace tavro::api {
namespace {

using namespace std::chrono_literals;
using pruebas::CarpetaTemporal;

// The socket is already listening when this returns, so a client can connect before anyone calls
// accept: the connection waits in the queue.
int escuchar(const std::string& ruta) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un d{};
  d.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds; d starts zeroed, so the path stays
  // terminated.
  std::strncpy(d.sun_path, ruta.c_str(), sizeof d.sun_path - 1);
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&d), sizeof d) != 0 || ::listen(s, 4) != 0) return -1;
  return s;
}

// A stream socket may give fewer bytes than asked, so it reads on until n reaches 0. An early
// close or an error returns false.
bool leer_todo(int fd, void* p, std::size_t n) {
  auto* b = static_cast<std::uint8_t*>(p);
  while (n > 0) {
    const ssize_t r = ::read(fd, b, n);
    if (r <= 0) return false;
    b += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

void escribir_todo(int fd, const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  while (n > 0) {
    // MSG_NOSIGNAL because the client may have gone already: without it, SIGPIPE would end the
    // whole test process.
    const ssize_t r = ::send(fd, b, n, MSG_NOSIGNAL);
    if (r <= 0) return;
    b += r;
    n -= static_cast<std::size_t>(r);
  }
}

// Lo que el servidor recibió en una conexión: la petición decodificada.
std::optional<proto::PeticionApi> leer_peticion(int c) {
  std::uint8_t cab[4];
  if (!leer_todo(c, cab, 4)) return std::nullopt;
  // Big-endian length: the bytes 0, 0, 0, 10 give 10.
  const std::uint32_t largo = std::uint32_t{cab[0]} << 24 | std::uint32_t{cab[1]} << 16 | cab[2] << 8 | cab[3];
  proto::Bytes cuerpo(largo);
  if (!leer_todo(c, cuerpo.data(), largo)) return std::nullopt;
  auto p = proto::PeticionApi::decodificar(cuerpo);
  if (!p.ok()) return std::nullopt;
  return *p;
}

// Un servidor de una sola conexión en un hilo, con lo que hace al aceptar.
class Servidor {
 public:
  // The socket is opened on the caller's thread, before the new one starts, so vale() and a client
  // can be used right after construction. If it could not be opened, accept4 fails on -1 and the
  // thread ends at once.
  Servidor(const std::string& ruta, std::function<void(int)> atender) : socket_(escuchar(ruta)) {
    hilo_ = std::thread([this, atender = std::move(atender)] {
      const int c = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      atender(c);
      ::close(c);
    });
  }
  // The shutdown wakes an accept4 still waiting, so join returns even if no client ever came. The
  // descriptor is closed only after the join, while no thread uses it. Whatever the handler
  // captures by reference must be declared before the Servidor, so that it outlives the thread.
  ~Servidor() {
    ::shutdown(socket_, SHUT_RDWR);
    hilo_.join();
    ::close(socket_);
  }
  bool vale() const { return socket_ >= 0; }
  std::optional<proto::PeticionApi> recibida;

 private:
  int socket_;
  std::thread hilo_;
};

void contestar(int c, const proto::RespuestaApi& r) {
  const auto trama = proto::codificar_trama(r);
  escribir_todo(c, trama.data(), trama.size());
}

class ClienteApi : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "el dueño de un servidor de prueba solo es de confianza como root";
  }
  std::string ruta() const { return (carpeta_ / "tavro.sock").string(); }
  CarpetaTemporal carpeta_;
};

TEST_F(ClienteApi, UnIntercambioEntero) {
  std::optional<proto::PeticionApi> recibida;
  Servidor s(ruta(), [&](int c) {
    // Stored before answering: llamar returns once the answer is in, and the checks below then
    // find the request here.
    recibida = leer_peticion(c);
    proto::RespuestaApi r;
    r.red = "casa";
    r.dominio = "casa.internal";
    contestar(c, r);
  });
  ASSERT_TRUE(s.vale());
  const auto r = llamar(ruta(), peticion_de_estado());
  ASSERT_TRUE(r.ok()) << r.error().texto();
  EXPECT_EQ(r->red, "casa");
  EXPECT_EQ(r->dominio, "casa.internal");
  ASSERT_TRUE(recibida.has_value());
  ASSERT_TRUE(recibida->peticion.es<proto::TipoPeticion::Estado>());
  EXPECT_TRUE(recibida->peticion.de<proto::TipoPeticion::Estado>());
}

TEST_F(ClienteApi, LasRespuestasQueFallanDicenPorQue) {
  struct Caso {
    const char* nombre;
    std::function<void(int)> atender;
    std::string error;
  };
  const Caso casos[] = {
      {"error vacío",
       [](int c) {
         leer_peticion(c);
         proto::RespuestaApi r;
         // An error that is present but empty is still a failure, not a good answer.
         r.error = "";
         contestar(c, r);
       },
       ""},
      {"error del servicio",
       [](int c) {
         leer_peticion(c);
         proto::RespuestaApi r;
         r.error = "solo root puede recargar el servicio";
         contestar(c, r);
       },
       "solo root puede recargar el servicio"},
      {"cierra sin contestar", [](int c) { leer_peticion(c); }, "el servicio no respondió: failed to fill whole buffer"},
      {"demasiado grande",
       [](int c) {
         leer_peticion(c);
         // One byte over the limit, and no body follows: the client has to refuse on the length
         // alone.
         const std::uint8_t cab[4] = {0x00, 0x40, 0x00, 0x01};  // 4194305
         escribir_todo(c, cab, 4);
       },
       "trama demasiado grande (4194305 bytes; el tope es 4194304)"},
      {"cuerpo a medias",
       [](int c) {
         leer_peticion(c);
         // Announces 10 bytes and sends 2; the connection closes when the handler returns, so the
         // body ends 8 bytes short.
         const std::uint8_t cab[6] = {0, 0, 0, 10, 0x22, 0x01};
         escribir_todo(c, cab, 6);
       },
       "failed to fill whole buffer"},
      {"mal codificada",
       [](int c) {
         leer_peticion(c);
         // The frame is complete, 1 byte announced and 1 sent, so only the decoding can fail.
         const std::uint8_t cab[5] = {0, 0, 0, 1, 0xff};
         escribir_todo(c, cab, 5);
       },
       "respuesta mal codificada: "},
  };
  for (const auto& c : casos) {
    // Closing a Unix socket leaves its file behind, and bind fails on a path that exists.
    std::filesystem::remove(ruta());
    Servidor s(ruta(), c.atender);
    ASSERT_TRUE(s.vale());
    const auto r = llamar(ruta(), peticion_de_estado());
    ASSERT_FALSE(r.ok()) << c.nombre;
    // An expected text ending in ": " is only a prefix, since the decoder's own detail follows it.
    // rfind from position 0 matches nowhere but at the start.
    if (c.error.ends_with(": ")) {
      EXPECT_EQ(r.error().texto().rfind(c.error, 0), 0u) << r.error().texto();
    } else {
      EXPECT_EQ(r.error().texto(), c.error) << c.nombre;
    }
  }
}

// The accepting side of the limit: 4194304 bytes pass here, while the table above has 4194305
// refused.
TEST_F(ClienteApi, UnaRespuestaDeJustoElTopeSeAcepta) {
  Servidor s(ruta(), [](int c) {
    leer_peticion(c);
    proto::RespuestaApi r;
    // Etiqueta (1 byte), largo (4 bytes) y el texto: 4194304 en total.
    r.red = std::string(proto::TOPE_RESPUESTA_API - 5, 'x');
    contestar(c, r);
  });
  ASSERT_TRUE(s.vale());
  const auto r = llamar(ruta(), peticion_de_estado());
  ASSERT_TRUE(r.ok()) << r.error().texto();
  EXPECT_EQ(r->red.size() + 5, proto::TOPE_RESPUESTA_API);
}

TEST_F(ClienteApi, UnServicioQueCallaAgotaElPlazo) {
  Servidor s(ruta(), [](int c) {
    leer_peticion(c);
    // Keeps the connection open without answering. If the handler returned now, the client would
    // see a close instead of running out of time. The client's own close wakes the poll, so the 5
    // s are not normally spent.
    pollfd p{c, POLLIN, 0};
    ::poll(&p, 1, 5000);  // hasta que el cliente se va
  });
  ASSERT_TRUE(s.vale());
  const auto r = llamar(ruta(), peticion_de_estado(), 200ms);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "el servicio no respondió: el servicio no respondió a tiempo");
}

TEST_F(ClienteApi, SinServicioFallaEnseguidaConElNombre) {
  const auto r = llamar(ruta(), peticion_de_estado());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "no se pudo hablar con el servicio en " + ruta() +
                                   " (¿está en marcha «tavro arrancar»?): No such file or directory (os error 2)");
}

// Una cuenta común crea un servidor con el mismo nombre: el cliente lo
// rechaza sin mandarle un solo byte.
TEST_F(ClienteApi, UnServidorDeOtraCuentaSeRechaza) {
  // The child gives up root before it binds, and creating the socket file needs write permission
  // on the folder.
  ASSERT_EQ(::chmod(carpeta_.ruta().c_str(), 0777), 0);
  // Both pipes go from child to parent: listo says that the socket is listening, and cuenta
  // carries how many bytes the client sent.
  int listo[2], cuenta[2];
  ASSERT_EQ(::pipe(listo), 0);
  ASSERT_EQ(::pipe(cuenta), 0);
  const std::string nombre = ruta();
  const pid_t hijo = ::fork();
  if (hijo == 0) {
    // Groups go first, because after setuid the process may no longer change them. The child
    // leaves through _exit, so it never runs the parent's test cleanup, such as the destructor of
    // carpeta_.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    // Opened after the change of account, so the file belongs to 65534, the owner named in the
    // expected error.
    const int s = escuchar(nombre);
    if (s < 0) ::_exit(4);
    (void)!::write(listo[1], "x", 1);
    const int c = ::accept(s, nullptr, nullptr);
    std::uint8_t b[64];
    ssize_t total = 0, n;
    while ((n = ::read(c, b, sizeof b)) > 0) total += n;
    // Capped at 255 because one byte carries it: 256 would otherwise wrap to 0 and look like
    // silence.
    const std::uint8_t recibidos = static_cast<std::uint8_t>(std::min<ssize_t>(total, 255));
    (void)!::write(cuenta[1], &recibidos, 1);
    ::_exit(0);
  }
  char x;
  // Waits for the child to listen; calling earlier could fail for lack of a socket and not for its
  // owner.
  ASSERT_EQ(::read(listo[0], &x, 1), 1);
  const auto r = llamar(nombre, peticion_de_estado());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "no se pudo hablar con el servicio en " + nombre + " (¿está en marcha «tavro arrancar»?): " +
                                   nombre + " no es del servicio (su dueño es S-1-22-1-65534)");
  EXPECT_TRUE(r.error().tiene_categoria(Categoria::permiso_denegado));
  // Starts at 255 so that a failed read cannot pass for the expected 0.
  std::uint8_t recibidos = 255;
  EXPECT_EQ(::read(cuenta[0], &recibidos, 1), 1);
  EXPECT_EQ(recibidos, 0);
  int estado = 0;
  ::waitpid(hijo, &estado, 0);
  // A 3 or a 4 here means that the child could not change account or could not listen.
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
  for (int fd : {listo[0], listo[1], cuenta[0], cuenta[1]}) ::close(fd);
}

TEST_F(ClienteApi, GuardarElEstadoSeHaceAunqueElServicioNoDejeRecargar) {
  auto c = Configuracion::con_directorio(carpeta_.ruta() / "datos");
  c.api = ruta();
  identidad::Bytes32 raiz{};
  raiz[0] = 1;
  const auto estado = identidad::EstadoRed::nuevo(raiz);
  // Sin servicio: se guarda igual.
  ASSERT_TRUE(guardar_estado_y_avisar(c, estado).ok());
  EXPECT_EQ(pruebas::leer_todo(c.estado).size(), estado.codificar().size());
  // Without this, the final exists check would be met by the first save.
  std::filesystem::remove(c.estado);
  // Un servicio que no deja recargar: se guarda y se le pidió recargar.
  std::optional<proto::PeticionApi> recibida;
  {
    // The inner block makes the destructor join the thread before recibida is read below.
    Servidor s(ruta(), [&](int conexion) {
      recibida = leer_peticion(conexion);
      proto::RespuestaApi r;
      r.error = "solo root puede recargar el servicio";
      contestar(conexion, r);
    });
    ASSERT_TRUE(s.vale());
    // The refusal to reload does not turn the save into a failure.
    ASSERT_TRUE(guardar_estado_y_avisar(c, estado).ok());
  }
  ASSERT_TRUE(recibida.has_value());
  EXPECT_TRUE(recibida->peticion.es<proto::TipoPeticion::Recargar>());
  EXPECT_TRUE(std::filesystem::exists(c.estado));
}

}  // namespace
}  // namespace tavro::api
