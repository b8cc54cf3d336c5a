// El servidor de la API local en su socket Unix, con un monitor de prueba al
// otro lado de la cola y clientes de bytes crudos. El runtime lleva el reloj
// virtual: los plazos de 5 y 25 s pasan sin gastarlos. Todo lo que el
// servidor lee ya está en el socket antes de que el runtime corra, así que el
// tiempo virtual solo salta cuando el servidor de verdad espera.

#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "api/limites.hpp"
#include "api/pruebas/apoyo_linux.hpp"
#include "api/servidor.hpp"
#include "kit/plazo.hpp"
#include "kit/reloj_virtual.hpp"
#include "registro/pruebas/captura.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"

namespace tavro::api {
namespace {

using namespace std::chrono_literals;
using apoyo::ClienteCrudo;

proto::PeticionApi estado() {
  proto::PeticionApi p;
  p.peticion.poner<proto::TipoPeticion::Estado>(true);
  return p;
}
proto::PeticionApi ping(std::size_t bytes) {
  proto::PeticionApi p;
  p.peticion.poner<proto::TipoPeticion::Ping>(proto::Bytes(bytes, 7));
  return p;
}
proto::PeticionApi recarga() {
  proto::PeticionApi p;
  p.peticion.poner<proto::TipoPeticion::Recargar>(true);
  return p;
}

// Lo que el monitor de prueba vio de cada petición.
struct Vista {
  proto::TipoPeticion tipo;
  bool es_admin;
  bool operator==(const Vista&) const = default;
};

class ServidorApi : public ::testing::Test {
 protected:
  ServidorApi() {
    configuracion_ = Configuracion::con_directorio(carpeta_.ruta() / "datos");
    configuracion_.api = (carpeta_.ruta() / "api" / "tavro.sock").string();
  }

  const std::string& ruta() const { return configuracion_.api; }
  std::optional<ColaDePeticiones> abrir() { return rt_.bloquear(api::abrir(configuracion_)); }
  // Deja correr al servidor durante `d` de tiempo virtual.
  void pasar(kit::Duracion d) { (void)rt_.bloquear(kit::dormir(d)); }

  // Abre la API con un monitor que contesta con `contestar` y anota lo que ve.
  void con_monitor(std::function<proto::RespuestaApi(const PeticionLocal&)> contestar = apoyo::respuesta_de_prueba) {
    con_monitor_que([this, contestar](PeticionLocal p) {
      vistas_.push_back({p.peticion.peticion.tipo(), p.es_admin});
      p.responder.enviar(contestar(p));
    });
  }
  void con_monitor_que(std::function<void(PeticionLocal)> tratar) {
    auto cola = abrir();
    ASSERT_TRUE(cola.has_value());
    kit::lanzar(rt_.ejecutor(), apoyo::monitor_de_prueba(std::move(*cola), std::move(tratar)));
  }

  // Las líneas de DEBUG del servidor.
  std::vector<std::string> depuracion() const { return captura_.con("DEBUG tavro::api: "); }

  tavro::pruebas::CarpetaTemporal carpeta_;
  Configuracion configuracion_;
  registro::pruebas::Captura captura_;
  std::vector<Vista> vistas_;
  kit::Runtime rt_ = kit::crear_runtime_virtual().valor();
};

TEST_F(ServidorApi, UnaPeticionDeEstadoVaYVuelve) {
  con_monitor();
  struct stat st {};
  ASSERT_EQ(::stat(ruta().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0666u);  // cualquier cuenta local puede llamar
  ClienteCrudo c(ruta());
  ASSERT_TRUE(c.conectado());
  ASSERT_TRUE(c.mandar(estado()));
  pasar(1s);
  const auto r = c.respuesta();
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->error.has_value());
  EXPECT_EQ(r->red, "casa");
  // Quien llama es root, o la misma cuenta que el servicio: administrador.
  EXPECT_EQ(r->dominio, "admin");
  EXPECT_TRUE(c.cerrada());  // una petición por conexión
  EXPECT_EQ(vistas_, (std::vector<Vista>{{proto::TipoPeticion::Estado, true}}));
  EXPECT_TRUE(depuracion().empty());
}

TEST_F(ServidorApi, LoQueLlegaPorElSocketSeLeeConTopeYSinPasarseDelCuerpo) {
  // Un Ping cuyo cuerpo mide justo 65536 bytes: etiqueta, largo en 3 bytes y 65532 de equipo.
  const proto::PeticionApi justa = ping(65532);
  ASSERT_EQ(justa.largo(), 65536u);
  proto::Bytes dos_peticiones = proto::codificar_trama(estado());
  const proto::Bytes segunda = proto::codificar_trama(recarga());
  dos_peticiones.insert(dos_peticiones.end(), segunda.begin(), segunda.end());
  struct Caso {
    const char* nombre;
    proto::Bytes bytes;
    bool cerrar_tras_mandar;
    std::optional<std::string> contesta;  // el error o la red de la respuesta; nada: sin respuesta
    std::string anotado;                  // la línea de DEBUG, si se cierra sin respuesta
    std::vector<Vista> vistas;
  };
  const Caso casos[] = {
      {"justo el tope", proto::codificar_trama(justa), false, "pong 65532", "",
       {{proto::TipoPeticion::Ping, true}}},
      {"un byte más que el tope", {0x00, 0x01, 0x00, 0x01}, false, std::nullopt,
       "API: trama demasiado grande (65537 bytes; el tope es 65536)", {}},
      {"largo cero", {0, 0, 0, 0}, false, "petición vacía", "", {}},
      {"solo campos que el mensaje no define", {0, 0, 0, 2, 0x48, 0x01}, false, "petición vacía", "", {}},
      {"cuerpo mal codificado", {0, 0, 0, 3, 0x12, 0x05, 0x01}, false, std::nullopt, "API: ", {}},
      {"tres bytes y cierra", {0, 0, 0}, true, std::nullopt, "API: el flujo terminó a mitad de una trama", {}},
      {"lo que sigue al cuerpo no se lee", dos_peticiones, false, "casa", "", {{proto::TipoPeticion::Estado, true}}},
  };
  con_monitor();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    captura_.vaciar();
    vistas_.clear();
    ClienteCrudo c(ruta());
    ASSERT_TRUE(c.mandar(caso.bytes));
    if (caso.cerrar_tras_mandar) c.cerrar_escritura();
    pasar(1s);
    EXPECT_TRUE(c.cerrada());
    const auto r = c.respuesta();
    if (caso.contesta) {
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->error ? *r->error : r->red, *caso.contesta);
      EXPECT_TRUE(depuracion().empty());
    } else {
      EXPECT_EQ(c.recibidos(), 0u);
      const auto lineas = depuracion();
      ASSERT_EQ(lineas.size(), 1u);
      EXPECT_NE(lineas[0].find("tavro::api: " + caso.anotado), std::string::npos) << lineas[0];
    }
    EXPECT_EQ(vistas_, caso.vistas);
  }
}

TEST_F(ServidorApi, UnClienteQueCallaSeCierraALosCincoSegundos) {
  con_monitor();
  ClienteCrudo callado(ruta());
  ClienteCrudo a_medias(ruta());
  ASSERT_TRUE(a_medias.mandar(std::vector<std::uint8_t>{0, 0, 0, 2, 0x08}));
  pasar(4900ms);
  EXPECT_FALSE(callado.cerrada());
  EXPECT_FALSE(a_medias.cerrada());
  pasar(200ms);
  EXPECT_TRUE(callado.cerrada());
  EXPECT_TRUE(a_medias.cerrada());
  EXPECT_EQ(callado.recibidos() + a_medias.recibidos(), 0u);
  EXPECT_EQ(depuracion(), (std::vector<std::string>(2, "orden DEBUG tavro::api: API: petición lenta\n")));
  EXPECT_TRUE(vistas_.empty());
}

// Un hijo con la cuenta nobody pide el estado, un ping y una recarga, cada
// uno por su conexión, y devuelve por una tubería lo que recibió. Solo usa
// llamadas al sistema sobre búferes preparados antes del fork.
TEST_F(ServidorApi, QuienNoEsRootVeElEstadoYHaceSuPingPeroNoRecarga) {
  if (::geteuid() != 0) GTEST_SKIP() << "hace falta root para llamar como nobody";
  con_monitor();
  const proto::Bytes peticiones[3] = {proto::codificar_trama(estado()), proto::codificar_trama(ping(32)),
                                      proto::codificar_trama(recarga())};
  const std::string nombre = ruta();
  int listo[2], salida[3][2];
  ASSERT_EQ(::pipe(listo), 0);
  for (auto& s : salida) ASSERT_EQ(::pipe(s), 0);
  const pid_t hijo = ::fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    int fds[3];
    for (int i = 0; i < 3; ++i) {
      fds[i] = apoyo::conectar_a(nombre);
      if (fds[i] < 0 || !apoyo::mandar_a(fds[i], peticiones[i])) ::_exit(4);
    }
    if (::write(listo[1], "x", 1) != 1) ::_exit(5);
    static std::uint8_t b[4096];
    for (int i = 0; i < 3; ++i) {
      ssize_t n;
      pollfd p{fds[i], POLLIN, 0};
      while (::poll(&p, 1, 10000) == 1 && (n = ::read(fds[i], b, sizeof b)) > 0)
        if (::write(salida[i][1], b, static_cast<std::size_t>(n)) != n) ::_exit(6);
    }
    ::_exit(0);
  }
  for (auto& s : salida) ::close(s[1]);
  char x = 0;
  ASSERT_EQ(::read(listo[0], &x, 1), 1);
  pasar(1s);
  std::optional<proto::RespuestaApi> respuestas[3];
  for (int i = 0; i < 3; ++i) {
    proto::Bytes leido;
    std::uint8_t b[4096];
    ssize_t n;
    while ((n = ::read(salida[i][0], b, sizeof b)) > 0) leido.insert(leido.end(), b, b + n);
    ::close(salida[i][0]);
    respuestas[i] = apoyo::respuesta_en(leido);
  }
  int estado_hijo = 0;
  ASSERT_EQ(::waitpid(hijo, &estado_hijo, 0), hijo);
  EXPECT_TRUE(WIFEXITED(estado_hijo) && WEXITSTATUS(estado_hijo) == 0) << estado_hijo;
  ::close(listo[0]);
  ::close(listo[1]);

  ASSERT_TRUE(respuestas[0].has_value());
  EXPECT_EQ(respuestas[0]->red, "casa");
  EXPECT_EQ(respuestas[0]->dominio, "común");
  ASSERT_TRUE(respuestas[1].has_value());
  EXPECT_EQ(respuestas[1]->red, "pong 32");
  ASSERT_TRUE(respuestas[2].has_value());
  EXPECT_EQ(respuestas[2]->error, "solo root puede recargar el servicio");
  // La recarga de quien no es administrador ni llega al monitor.
  EXPECT_EQ(vistas_, (std::vector<Vista>{{proto::TipoPeticion::Estado, false}, {proto::TipoPeticion::Ping, false}}));

  // Root sí recarga: el monitor la recibe como de un administrador.
  vistas_.clear();
  ClienteCrudo root(ruta());
  ASSERT_TRUE(root.mandar(recarga()));
  pasar(1s);
  const auto r = root.respuesta();
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->error.has_value());
  EXPECT_EQ(vistas_, (std::vector<Vista>{{proto::TipoPeticion::Recargar, true}}));
}

// Una cuenta local que abre todas las conexiones que puede y no manda nada,
// y las renueva cada 4 s (antes de que venzan sus 5 s): con un solo tope
// para todos, «tavro estado» dejaría de funcionar para todo el mundo. Con
// el reparto por cuenta se queda con 4, y otra cuenta y root siguen.
TEST_F(ServidorApi, UnaCuentaQueRetieneConexionesNoDejaSinApiALasDemas) {
  if (::geteuid() != 0) GTEST_SKIP() << "hace falta root para llamar con otras dos cuentas";
  con_monitor();
  apoyo::CuentaAjena acaparadora(65534, ruta());
  apoyo::CuentaAjena otra(65533, ruta());
  std::vector<std::unique_ptr<ClienteCrudo>> retenidas;
  auto acaparar = [&] {
    // Las de la vuelta anterior se cierran y el servidor lo ve antes de las nuevas.
    retenidas.clear();
    pasar(10ms);
    for (std::size_t i = 0; i < CONEXIONES_A_LA_VEZ + 4; ++i) {
      const int fd = acaparadora.conectar();
      ASSERT_GE(fd, 0);
      retenidas.push_back(std::make_unique<ClienteCrudo>(fd));
    }
  };
  auto atendidas = [&](auto& lista) {
    std::size_t n = 0;
    for (auto& c : lista) n += c->cerrada() ? 0 : 1;
    return n;
  };
  // El estado por otra cuenta y por root, mientras la primera retiene las suyas.
  auto piden_estado = [&](const char* cuando) {
    SCOPED_TRACE(cuando);
    const int fd = otra.conectar();
    ASSERT_GE(fd, 0);
    ClienteCrudo de_otra(fd);
    ClienteCrudo de_root(ruta());
    ASSERT_TRUE(de_otra.mandar(estado()));
    ASSERT_TRUE(de_root.mandar(estado()));
    pasar(100ms);
    const auto r_otra = de_otra.respuesta();
    ASSERT_TRUE(r_otra.has_value());
    EXPECT_EQ(r_otra->red, "casa");
    EXPECT_EQ(r_otra->dominio, "común");
    const auto r_root = de_root.respuesta();
    ASSERT_TRUE(r_root.has_value());
    EXPECT_EQ(r_root->dominio, "admin");
  };
  for (const char* vuelta : {"primera", "renovadas a los 4 s", "renovadas a los 8 s"}) {
    SCOPED_TRACE(vuelta);
    acaparar();
    pasar(100ms);
    // Solo cuatro siguen abiertas esperando; el resto se cerró al llegar.
    EXPECT_EQ(atendidas(retenidas), CONEXIONES_POR_CUENTA);
    piden_estado(vuelta);
    pasar(3800ms);
  }
  EXPECT_EQ(vistas_.size(), 6u);
}

TEST_F(ServidorApi, SinRespuestaDelMonitorContestaElServidor) {
  std::vector<kit::RanuraEmisor<proto::RespuestaApi>> retenidas;
  bool soltar = true;
  con_monitor_que([&](PeticionLocal p) {
    if (!soltar) retenidas.push_back(std::move(p.responder));
  });
  // Un monitor que suelta la ranura sin contestar: la respuesta sale enseguida.
  {
    ClienteCrudo c(ruta());
    ASSERT_TRUE(c.mandar(estado()));
    pasar(1s);
    const auto r = c.respuesta();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->error, "sin respuesta");
    EXPECT_TRUE(c.cerrada());
  }
  // Uno que se la guarda y no contesta: a los 25 s, no antes.
  soltar = false;
  ClienteCrudo c(ruta());
  ASSERT_TRUE(c.mandar(estado()));
  pasar(24s);
  EXPECT_FALSE(c.respuesta().has_value());
  EXPECT_FALSE(c.cerrada());
  pasar(2s);
  const auto r = c.respuesta();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->error, "sin respuesta");
  EXPECT_TRUE(c.cerrada());
  // Lo que conteste después ya no tiene a quién llegar.
  ASSERT_EQ(retenidas.size(), 1u);
  EXPECT_FALSE(retenidas[0].enviar(proto::RespuestaApi{}));
  EXPECT_TRUE(depuracion().empty());
}

TEST_F(ServidorApi, ConElMonitorIdoSeCierraSinRespuesta) {
  auto cola = abrir();
  ASSERT_TRUE(cola.has_value());
  cola.reset();  // el monitor terminó: la cola se cierra
  ClienteCrudo c(ruta());
  ASSERT_TRUE(c.mandar(estado()));
  pasar(1s);
  EXPECT_TRUE(c.cerrada());
  EXPECT_EQ(c.recibidos(), 0u);
  EXPECT_EQ(depuracion(), (std::vector<std::string>{"orden DEBUG tavro::api: API: el servicio se está apagando\n"}));
}

// Dieciséis clientes piden un ping cuya respuesta no cabe en el socket y no
// leen nunca: las dieciséis plazas se quedan escribiendo. Sin límite para
// escribir, la API no volvería a atender a nadie.
TEST_F(ServidorApi, UnClienteQueNoLeeSeCortaYDejaSuPlaza) {
  con_monitor([](const PeticionLocal& p) {
    proto::RespuestaApi r = apoyo::respuesta_de_prueba(p);
    if (p.peticion.peticion.es<proto::TipoPeticion::Ping>()) r.red.assign(1 << 20, 'x');
    return r;
  });
  std::vector<std::unique_ptr<ClienteCrudo>> sin_leer;
  for (std::size_t i = 0; i < CONEXIONES_A_LA_VEZ; ++i) {
    sin_leer.push_back(std::make_unique<ClienteCrudo>(ruta()));
    ASSERT_TRUE(sin_leer.back()->mandar(ping(32)));
  }
  pasar(1s);
  // Con todas las plazas tomadas, el siguiente se cierra enseguida, sin nada anotado.
  ClienteCrudo decimoseptimo(ruta());
  ASSERT_TRUE(decimoseptimo.mandar(estado()));
  pasar(100ms);
  EXPECT_TRUE(decimoseptimo.cerrada());
  EXPECT_EQ(decimoseptimo.recibidos(), 0u);
  EXPECT_TRUE(depuracion().empty());
  // A los 5 s de escritura se cortan, con su línea de DEBUG cada uno.
  pasar(5s);
  EXPECT_EQ(depuracion(), (std::vector<std::string>(CONEXIONES_A_LA_VEZ,
                                                    "orden DEBUG tavro::api: API: el cliente no leyó la respuesta a tiempo\n")));
  for (auto& c : sin_leer) {
    // Lo que llegó de la respuesta, sin leer aún, está a medias.
    EXPECT_FALSE(c->respuesta().has_value());
    EXPECT_TRUE(c->cerrada());
  }
  // Sus plazas están libres: el siguiente se atiende.
  ClienteCrudo siguiente(ruta());
  ASSERT_TRUE(siguiente.mandar(estado()));
  pasar(1s);
  const auto r = siguiente.respuesta();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->red, "casa");
}

// Un monitor atascado que no saca nada: las dieciséis primeras peticiones
// llenan la cola y se quedan en ella aunque sus conexiones acaben con «sin
// respuesta». Sin límite para esperar hueco, cada petición siguiente
// retendría su plaza para siempre.
TEST_F(ServidorApi, UnMonitorAtascadoNoSeQuedaConLasPlazas) {
  auto cola = abrir();
  ASSERT_TRUE(cola.has_value());
  auto probar_tanda = [&](kit::Duracion espera) {
    std::vector<std::unique_ptr<ClienteCrudo>> tanda;
    for (std::size_t i = 0; i < CONEXIONES_A_LA_VEZ; ++i) {
      tanda.push_back(std::make_unique<ClienteCrudo>(ruta()));
      ASSERT_TRUE(tanda.back()->mandar(estado()));
    }
    pasar(espera);
    for (auto& c : tanda) {
      const auto r = c->respuesta();
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->error, "sin respuesta");
    }
  };
  // La cola tiene sitio: esperan los 25 s del monitor.
  probar_tanda(26s);
  // La cola sigue llena de las anteriores: a los 5 s de esperar hueco.
  probar_tanda(6s);
  probar_tanda(6s);
  EXPECT_TRUE(depuracion().empty());
}

TEST_F(ServidorApi, DiezClientesALaVezSeAtiendenTodos) {
  con_monitor();
  std::vector<std::unique_ptr<ClienteCrudo>> clientes;
  for (int i = 0; i < 10; ++i) {
    clientes.push_back(std::make_unique<ClienteCrudo>(ruta()));
    ASSERT_TRUE(clientes.back()->mandar(estado()));
  }
  pasar(1s);
  for (auto& c : clientes) {
    const auto r = c->respuesta();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->red, "casa");
  }
  EXPECT_EQ(vistas_.size(), 10u);
}

TEST_F(ServidorApi, UnSegundoServidorEnElMismoSocketNoAbre) {
  {
    // El primero, en su propio runtime, vive mientras su runtime viva.
    auto otro = kit::crear_runtime_virtual().valor();
    auto primera = otro.bloquear(api::abrir(configuracion_));
    ASSERT_TRUE(primera.has_value());
    captura_.vaciar();
    EXPECT_FALSE(abrir().has_value());
    EXPECT_EQ(captura_.lineas(),
              (std::vector<std::string>{"orden WARN tavro::tunel::monitor: sin API local («tavro estado» no "
                                        "funcionará): no se pudo abrir la API en " +
                                        ruta() + " (¿ya hay un servicio de Tavro?): Address already in use (os error 98)\n"}));
  }
  // Ido el primero, su socket se quitó y otro servidor abre.
  con_monitor();
  ClienteCrudo c(ruta());
  ASSERT_TRUE(c.mandar(estado()));
  pasar(1s);
  ASSERT_TRUE(c.respuesta().has_value());
}

TEST_F(ServidorApi, UnSocketViejoSeReemplazaPeroOtraCosaNo) {
  // Un servicio que murió sin limpiar deja su socket, sin nadie que escuche.
  std::filesystem::create_directories(std::filesystem::path(ruta()).parent_path());
  {
    sockaddr_un d{};
    d.sun_family = AF_UNIX;
    std::strncpy(d.sun_path, ruta().c_str(), sizeof d.sun_path - 1);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&d), sizeof d), 0);
    ::close(s);
  }
  {
    auto otro = kit::crear_runtime_virtual().valor();
    EXPECT_TRUE(otro.bloquear(api::abrir(configuracion_)).has_value());
  }
  // Un enlace simbólico en su lugar no se sigue ni se borra.
  const auto destino = carpeta_.ruta() / "destino";
  tavro::pruebas::escribir_archivo(destino, "no es un socket");
  std::filesystem::create_symlink(destino, ruta());
  captura_.vaciar();
  EXPECT_FALSE(abrir().has_value());
  EXPECT_EQ(captura_.con("WARN tavro::tunel::monitor: sin API local").size(), 1u);
  EXPECT_TRUE(std::filesystem::is_symlink(ruta()));
  EXPECT_EQ(tavro::pruebas::leer_todo(destino), "no es un socket");
}

}  // namespace
}  // namespace tavro::api
