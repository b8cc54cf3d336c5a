// El lanzamiento de verdad, como root: el proceso de red corre aislado y se
// prueba desde dentro lo que puede y lo que no. Todo pasa en un espacio de
// red propio del proceso de pruebas, que desaparece con él: los escuchas, la
// tabla de salidas de nftables y la regla de entrada no tocan el sistema.

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "canal/tuberia_asincrona.hpp"
#include "identidad/declaracion.hpp"
#include "identidad/estado.hpp"
#include "identidad/firma.hpp"
#include "kit/plazo.hpp"
#include "kit/runtime.hpp"
#include "registro/archivo.hpp"
#include "sondas.hpp"
#include "tavro_windows/tuberia.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"
#include "windows/lanzador/lanzar.hpp"
#include "windows/sandbox/salida.hpp"

namespace tavro::sandbox {
namespace {

using namespace std::chrono_literals;
using prueba::Sonda;

// Path of the helper program, set by the build; the tests launch it in place of the real network
// process.
constexpr const char* RED_DE_PRUEBA = TAVRO_RED_DE_PRUEBA;

// Una vez por proceso: su propio espacio de red, con lo levantado. El hilo
// principal, que es el que lanza, se queda en él, y con él sus hijos.
void entrar_en_red_propia() {
  // The static runs the lambda once, and later calls reuse its result. `unshare` moves only the
  // calling thread, so this must run on the thread that launches.
  static const bool hecho = [] {
    if (::unshare(CLONE_NEWNET) != 0) return false;
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    // A new network namespace starts with loopback down, and the tests talk over 127.0.0.1. The
    // flags are read, IFF_UP is added and they are written back; the comma expression lets the
    // assignment sit inside the && chain.
    const bool ok = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0 && (ifr.ifr_flags |= IFF_UP, true) &&
                    ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    if (s >= 0) ::close(s);
    return ok;
  }();
  ASSERT_TRUE(hecho) << "no se pudo crear el espacio de red de la prueba: " << std::strerror(errno);
}

// Opens a non-blocking loopback socket that the caller must close. A datagram socket is ready once
// bound, so only the stream type listens.
int escucha(int tipo, std::uint16_t puerto) {
  const int s = ::socket(AF_INET, tipo | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int si = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
  sockaddr_in d{};
  d.sin_family = AF_INET;
  d.sin_port = htons(puerto);
  d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&d), sizeof d), 0) << puerto << ": " << std::strerror(errno);
  if (tipo == SOCK_STREAM) {
    EXPECT_EQ(::listen(s, 8), 0);
  }
  return s;
}

// Looks without waiting: the zero timeout reports only what has already arrived. With `aceptar` it
// also takes one TCP connection off the queue and closes it; for UDP, being readable is enough.
bool llego_algo(int s, bool aceptar) {
  pollfd p{s, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  if (aceptar) {
    const int c = ::accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0) ::close(c);
    return c >= 0;
  }
  return true;
}

// El registro en archivo del proceso de pruebas, una vez y en una carpeta
// que dura lo que el proceso: el relevo del hijo escribe en él.
const std::filesystem::path& carpeta_del_registro() {
  struct Carpeta {
    // The pid in the name keeps test processes running at the same time out of each other's
    // folder.
    std::filesystem::path ruta = std::filesystem::temp_directory_path() / ("tavro-lanzar-" + std::to_string(::getpid()));
    Carpeta() { EXPECT_TRUE(registro::preparar(ruta).ok()); }
    ~Carpeta() {
      std::error_code ec;
      std::filesystem::remove_all(ruta, ec);
    }
  };
  // Built on the first call and destroyed at process exit, which is when the folder is removed.
  static Carpeta c;
  return c.ruta;
}

// La primera línea del registro del lanzador que contiene `texto`, esperando
// al relevo, que termina poco después que el hijo.
std::optional<std::string> linea_del_registro(const std::string& texto) {
  // Up to 200 tries with 50 ms between them, about 10 s, before giving up with nullopt. Each try
  // reads all the files again from the start, since the line may be added at any moment.
  for (int intento = 0; intento < 200; ++intento) {
    for (const auto& a : std::filesystem::directory_iterator(carpeta_del_registro())) {
      std::ifstream f(a.path());
      for (std::string l; std::getline(f, l);)
        if (l.find(texto) != std::string::npos) return l;
    }
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

// Una red de una raíz con su documento, como la que el monitor pone en `InicioRed`.
proto::Estado estado_de_red() {
  // One fixed seed drives everything: its public key becomes `raiz`, the network id is derived
  // from that key, and the same seed signs the document. Changing just one of them would leave the
  // state inconsistent.
  std::array<std::uint8_t, 32> raiz{};
  raiz.fill(3);
  const auto publica = identidad::publica_de_semilla(raiz);
  const auto id = identidad::EstadoRed::nuevo(publica).id_red();
  proto::Red red;
  red.id_red.assign(id.begin(), id.end());
  red.version = 1;
  red.nombre = "casa";
  red.dominio = "casa.internal";
  proto::Estado e;
  e.raiz.assign(publica.begin(), publica.end());
  e.declaraciones.push_back(identidad::firmar_declaracion(identidad::TipoDeclaracion::documento, red.a_bytes(), raiz));
  return e;
}

// Builds a start message for the given role. `nombre` is used only by `Unirse`, where the helper
// program reads it as the instruction for how to behave.
proto::Inicio inicio_de(proto::TipoRol rol, std::string nombre = {}) {
  proto::Inicio i;
  i.config.emplace();
  i.config->interfaz = "tavro0";
  i.config->relay = proto::ModoRelayRed::Propios;
  i.config->relays = {"https://relay.ejemplo:8443"};
  i.llave.assign(32, 0x42);
  if (rol == proto::TipoRol::Invitar) i.rol.poner<proto::TipoRol::Invitar>();
  if (rol == proto::TipoRol::Unirse) i.rol.poner<proto::TipoRol::Unirse>().nombre = std::move(nombre);
  if (rol == proto::TipoRol::Red) i.rol.poner<proto::TipoRol::Red>().estado = estado_de_red();
  return i;
}

// Each test gets its own runtime, while the network namespace and the log folder are shared by the
// whole process. Without root, SetUp skips the test before touching either.
class Lanzamiento : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "el lanzamiento aislado pide root (cuenta, espacios de nombres y nftables)";
    // Comes before the runtime is created, because a thread inherits the network namespace of the
    // one that starts it.
    entrar_en_red_propia();
    (void)carpeta_del_registro();
    auto r = kit::crear_runtime();
    ASSERT_TRUE(r.ok());
    runtime_.emplace(std::move(r).valor());
  }

  // Launches the helper with no packet pipe and blocks until the launch has succeeded or failed,
  // not until the process ends.
  Resultado<ProcesoRed> lanzar_prueba(proto::Inicio inicio) {
    return runtime_->bloquear(lanzar(std::move(inicio), std::nullopt, {RED_DE_PRUEBA}));
  }
  std::string esperar_salida(ProcesoRed& p) {
    // The coroutine receives `p` as a parameter instead of a capture, so its frame holds the
    // reference; `bloquear` keeps the caller here until it finishes.
    return explicar_salida(runtime_->bloquear([](ProcesoRed& p) -> kit::Tarea<ResultadoDeEspera> {
      co_return co_await p.esperar();
    }(p)));
  }

  std::optional<kit::Runtime> runtime_;
};

TEST_F(Lanzamiento, DesdeDentroDelAislamiento) {
  // The listeners exist before the launch, so a failed probe can't be blamed on a closed port. The
  // kernel completes TCP connections into the backlog, which lets the test accept them after all
  // the probes have run.
  const int permitido = escucha(SOCK_STREAM, prueba::PUERTO_PERMITIDO);
  const int relay = escucha(SOCK_STREAM, prueba::PUERTO_DEL_RELAY);
  const int prohibido = escucha(SOCK_STREAM, prueba::PUERTO_PROHIBIDO);
  const int udp = escucha(SOCK_DGRAM, prueba::PUERTO_UDP);
  // Abierta a todos, para que lo único que impida escribir en ella sea la vista.
  std::filesystem::remove_all(prueba::CARPETA_DE_FUERA);
  ASSERT_EQ(::mkdir(prueba::CARPETA_DE_FUERA, 0777), 0);
  ::chmod(prueba::CARPETA_DE_FUERA, 0777);
  // Removes the folder however the test leaves, including through a failed ASSERT.
  struct Quitar {
    ~Quitar() { std::filesystem::remove_all(prueba::CARPETA_DE_FUERA); }
  } quitar;

  auto p = lanzar_prueba(inicio_de(proto::TipoRol::Invitar));
  ASSERT_TRUE(p.ok()) << p.error().texto();

  std::map<Sonda, std::optional<std::string>> sondas;
  runtime_->bloquear([](ProcesoRed& p, auto& sondas) -> kit::Tarea<void> {
    // Reads until every probe has an entry. The 60 s limit applies to each notice, and a timeout,
    // an error, a closed channel or a notice other than Pong ends the loop early; the size check
    // after it then fails.
    while (sondas.size() < prueba::SONDAS) {
      auto a = co_await kit::con_plazo(60s, canal::recibir_aviso(p.canal().tramas));
      if (!a || !a->ok() || !**a || !(**a)->aviso.template es<proto::TipoAviso::Pong>()) co_return;
      const auto& pong = (**a)->aviso.template de<proto::TipoAviso::Pong>();
      // The helper numbers its Pongs from 1 with the value of the probe, so the id converts
      // straight back. An empty error means the probed action succeeded.
      sondas[static_cast<Sonda>(pong.id)] = pong.error;
    }
  }(*p, sondas));
  ASSERT_EQ(sondas.size(), prueba::SONDAS) << "el proceso de red no contó todas sus sondas";

  // The helper reports failures as `strerror` text, so the expected values are built the same way
  // rather than compared as numbers.
  const std::string negado = std::strerror(EPERM);
  EXPECT_EQ(sondas[Sonda::crear_proceso], negado) << "fork debe estar prohibido";
  EXPECT_EQ(sondas[Sonda::ejecutar], negado) << "exec debe estar prohibido";
  // Fuera de la vista la carpeta no existe; la raíz de la vista es de solo lectura.
  EXPECT_TRUE(sondas[Sonda::escribir_fuera].has_value());
  // Checked from outside as well: whatever error the probe reported, the file must not have
  // appeared.
  EXPECT_FALSE(std::filesystem::exists(prueba::ARCHIVO_DE_FUERA));
  EXPECT_EQ(sondas[Sonda::escribir_en_la_raiz], std::string(std::strerror(EROFS)));
  EXPECT_TRUE(sondas[Sonda::tcp_prohibido].has_value()) << "TCP a un puerto no permitido debe fallar";
  EXPECT_FALSE(llego_algo(prohibido, true)) << "el escucha del puerto prohibido no debe ver la conexión";
  // The text after << is evaluated only when the check fails, and then the optional does hold an
  // error.
  EXPECT_EQ(sondas[Sonda::tcp_permitido], std::nullopt) << *sondas[Sonda::tcp_permitido];
  EXPECT_TRUE(llego_algo(permitido, true));
  EXPECT_EQ(sondas[Sonda::tcp_del_relay], std::nullopt) << *sondas[Sonda::tcp_del_relay];
  EXPECT_TRUE(llego_algo(relay, true));
  EXPECT_EQ(sondas[Sonda::udp], std::nullopt) << *sondas[Sonda::udp];
  // There is no connection to accept with UDP, so a waiting datagram is the proof.
  EXPECT_TRUE(llego_algo(udp, false));

  // Con el canal cerrado el proceso de red termina solo, y bien.
  p->canal().cerrar();
  // The helper waits for orders once its probes are done; the closed channel reads as an empty
  // order, and its role returns without error.
  EXPECT_EQ(esperar_salida(*p), "salió con código 0");
  for (int s : {permitido, relay, prohibido, udp}) ::close(s);
}

TEST_F(Lanzamiento, LaLineaDelAislamientoLlegaAlRegistroDelLanzador) {
  auto p = lanzar_prueba(inicio_de(proto::TipoRol::Unirse, prueba::ESPERAR_EL_CIERRE));
  ASSERT_TRUE(p.ok()) << p.error().texto();
  const std::string pid = std::to_string(p->id());
  p->canal().cerrar();
  // Waits for the exit before searching the log, where the line may still arrive a little later.
  EXPECT_EQ(esperar_salida(*p), "salió con código 0");
  const auto linea = linea_del_registro(" red INFO tavro::sandbox: proceso de red aislado (cuenta ");
  ASSERT_TRUE(linea.has_value());
  EXPECT_NE(linea->find("espacio de nombres de usuario propio"), std::string::npos) << *linea;
  EXPECT_NE(linea->find("vista de solo lectura"), std::string::npos) << *linea;
  EXPECT_NE(linea->find("no_new_privs"), std::string::npos) << *linea;
  EXPECT_NE(linea->find("sin capacidades"), std::string::npos) << *linea;
  EXPECT_NE(linea->find("seccomp"), std::string::npos) << *linea;
}

// The test plays the monitor: it keeps the server end of the pipe, gives the client end to the
// process and follows one packet there and back.
TEST_F(Lanzamiento, ElPapelDeRedConSuTuberiaDePaquetes) {
  auto par = windows::crear_par_de_tuberias();
  ASSERT_TRUE(par.ok());
  auto p = runtime_->bloquear(lanzar(inicio_de(proto::TipoRol::Red), std::move(par->cliente), {RED_DE_PRUEBA}));
  ASSERT_TRUE(p.ok()) << p.error().texto();
  auto monitor = canal::TuberiaAsincrona::registrar(runtime_->ejecutor(), std::move(par->servidor));
  ASSERT_TRUE(monitor.ok());
  // Two length bytes, 0 and 3, then the three bytes of the packet.
  const proto::Bytes enviado{0, 3, 1, 2, 3};
  proto::Bytes vuelta(5);
  ASSERT_TRUE(runtime_->bloquear((*monitor)->escribir_todo(enviado)).ok());
  auto leidos = runtime_->bloquear(canal::leer_exacto(**monitor, vuelta));
  ASSERT_TRUE(leidos.ok());
  // The helper reverses the packet alone: 1, 2, 3 returns as 3, 2, 1 behind the same 0, 3 length.
  // An untouched echo would fail here.
  EXPECT_EQ(vuelta, (proto::Bytes{0, 3, 3, 2, 1}));
  // Con la tubería de paquetes cerrada, el papel termina.
  (*monitor)->cerrar();
  EXPECT_EQ(esperar_salida(*p), "salió con código 0");
}

TEST_F(Lanzamiento, ElPapelDeRedSinTuberiaDePaquetesFalla) {
  auto p = lanzar_prueba(inicio_de(proto::TipoRol::Red));
  ASSERT_TRUE(p.ok()) << p.error().texto();
  // The launch itself succeeds; the missing pipe is noticed only by the role inside the process,
  // which ends with an error.
  EXPECT_EQ(esperar_salida(*p), "salió con código 1");
  // Su error llega por la tubería del registro.
  EXPECT_TRUE(linea_del_registro(" red WARN tavro::salida: error: inicio sin TUN").has_value());
}

TEST_F(Lanzamiento, ExplicaUnFalloYUnaMuerte) {
  auto falla = lanzar_prueba(inicio_de(proto::TipoRol::Unirse, prueba::FALLAR));
  ASSERT_TRUE(falla.ok()) << falla.error().texto();
  // With this name the helper runs `__builtin_trap`, which kills it with an illegal instruction.
  EXPECT_EQ(esperar_salida(*falla), "terminó por una excepción (SIGILL)");

  auto terco = lanzar_prueba(inicio_de(proto::TipoRol::Unirse, prueba::NO_TERMINAR));
  ASSERT_TRUE(terco.ok()) << terco.error().texto();
  // The signal is sent directly, not through `terminar`, so that the explanation of an outside
  // kill is what gets tested.
  ASSERT_EQ(::kill(static_cast<pid_t>(terco->id()), SIGKILL), 0);
  EXPECT_EQ(esperar_salida(*terco), "lo terminó la señal SIGKILL");
}

TEST_F(Lanzamiento, TerminarAcabaConElQueNoHaceCaso) {
  auto terco = lanzar_prueba(inicio_de(proto::TipoRol::Unirse, prueba::NO_TERMINAR));
  ASSERT_TRUE(terco.ok()) << terco.error().texto();
  // Saved now because `terminar` takes the object by move.
  const auto pid = static_cast<pid_t>(terco->id());
  // Signal 0 delivers nothing and only asks whether the pid exists. It also succeeds for a zombie,
  // so ESRCH below proves that the process was reaped.
  ASSERT_EQ(::kill(pid, 0), 0);
  runtime_->bloquear(ProcesoRed::terminar(std::move(terco).valor()));
  // Muerto y recogido: ni siquiera un zombi.
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_EQ(errno, ESRCH);
}

// Three processes take part: this test starts the helper as a launcher, and the launcher starts
// the network process. Killing the middle one with SIGKILL gives it no chance to clean up, so the
// last must die without its help.
TEST_F(Lanzamiento, MuereConSuLanzador) {
  int salida[2];
  ASSERT_EQ(::pipe2(salida, O_CLOEXEC), 0);
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  // The copy on descriptor 1 survives the exec, while both original pipe ends close through
  // O_CLOEXEC.
  posix_spawn_file_actions_adddup2(&acciones, salida[1], 1);
  char* argv[] = {const_cast<char*>(RED_DE_PRUEBA), const_cast<char*>("lanzador"), nullptr};
  pid_t lanzador = 0;
  ASSERT_EQ(::posix_spawn(&lanzador, RED_DE_PRUEBA, &acciones, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&acciones);
  ::close(salida[1]);
  // Reads the pid up to the newline. The write end is already closed on this side, so a launcher
  // that dies silently gives end of file and an empty line instead of a hang.
  std::string linea;
  char c;
  while (::read(salida[0], &c, 1) == 1 && c != '\n') linea += c;
  ::close(salida[0]);
  ASSERT_FALSE(linea.empty()) << "el lanzador no dijo el pid de su hijo";
  const pid_t hijo = std::stoi(linea);
  // The process is a grandchild, so `waitpid` can't wait for it. A pidfd becomes readable when it
  // exits, and keeps naming the same process even if the pid is reused.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, hijo, 0));
  ASSERT_GE(pidfd, 0);
  pollfd vivo{pidfd, POLLIN, 0};
  // Zero means not readable, so still running; without this check an early death would pass as
  // success.
  ASSERT_EQ(::poll(&vivo, 1, 0), 0) << "el hijo debe seguir vivo con su lanzador";

  ::kill(lanzador, SIGKILL);
  ::waitpid(lanzador, nullptr, 0);
  pollfd muerto{pidfd, POLLIN, 0};
  // Waits up to 30 s and returns as soon as the process exits.
  EXPECT_EQ(::poll(&muerto, 1, 30000), 1) << "el proceso de red sobrevivió a su lanzador";
  ::close(pidfd);
}

TEST_F(Lanzamiento, UnFalloAntesDelExecNoDejaHijos) {
  pruebas::CarpetaTemporal carpeta;
  // Ejecutable para todos pero sin nada que ejecutar: el execveat del hijo falla.
  const auto vacio = carpeta.ruta() / "vacio";
  std::ofstream(vacio) << "";
  ::chmod(vacio.c_str(), 0755);
  auto p = runtime_->bloquear(lanzar(inicio_de(proto::TipoRol::Invitar), std::nullopt, {vacio.string()}));
  ASSERT_FALSE(p.ok());
  // The outward text stays general, while the full error text names the step that failed.
  EXPECT_EQ(p.error().externo().texto, "no se pudo lanzar el proceso de red");
  EXPECT_NE(p.error().texto().find("exec"), std::string::npos) << p.error().texto();
  siginfo_t info{};
  // WNOWAIT leaves any child unreaped and WNOHANG avoids blocking. A running child would give 0,
  // so -1 with ECHILD means there are no children at all; this also relies on earlier tests having
  // reaped theirs.
  EXPECT_EQ(::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT), -1) << "quedó un hijo";
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace tavro::sandbox
