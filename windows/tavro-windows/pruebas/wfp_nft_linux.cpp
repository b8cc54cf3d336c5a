// El motor de nftables frente al motor en memoria, con paquetes de verdad:
// dos espacios de red propios unidos por un par veth; el lado A filtra y el
// lado B intenta conexiones TCP y envía datagramas UDP.

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "casos_transaccion_wfp.hpp"
#include "nft_reglas.hpp"
#include "tavro_windows/wfp.hpp"
#include "tavro_windows/wfp_modelo.hpp"

namespace tavro::windows {
namespace {

using namespace condicion;

DireccionIp ip(const char* t) { return *DireccionIp::de_texto(t); }

bool orden(const std::string& o) { return std::system((o + " >/dev/null 2>&1").c_str()) == 0; }

std::string salida_de(const std::string& o) {
  std::string r;
  if (FILE* f = ::popen(o.c_str(), "r")) {
    char b[512];
    while (std::fgets(b, sizeof b, f)) r += b;
    ::pclose(f);
  }
  return r;
}

// Ejecuta `f` en un hilo que ha entrado en el espacio de red dado; los
// sockets que cree siguen en ese espacio aunque se usen desde otro hilo.
template <class F>
auto en_espacio(const std::string& ns, F f) {
  decltype(f()) r{};
  std::thread h([&] {
    const int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) std::abort();
    ::close(fd);
    r = f();
  });
  h.join();
  return r;
}

class NftEnEspacioDeRed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (::geteuid() != 0) return;
    a_ = "tavro-pa-" + std::to_string(::getpid());
    b_ = "tavro-pb-" + std::to_string(::getpid());
    // ctest corre cada caso en su proceso, a la vez: los nombres llevan el pid.
    va_ = "tva" + std::to_string(::getpid());
    const std::string vb = "tvb" + std::to_string(::getpid());
    listo_ = orden("ip netns add " + a_) && orden("ip netns add " + b_) &&
             orden("ip link add " + va_ + " type veth peer name " + vb) && orden("ip link set " + va_ + " netns " + a_) &&
             orden("ip link set " + vb + " netns " + b_) &&
             orden("ip -n " + a_ + " addr add 10.77.0.1/24 dev " + va_) &&
             orden("ip -n " + b_ + " addr add 10.77.0.2/24 dev " + vb) &&
             orden("ip -n " + a_ + " addr add fd77::1/64 dev " + va_ + " nodad") &&
             orden("ip -n " + b_ + " addr add fd77::2/64 dev " + vb + " nodad") &&
             orden("ip -n " + a_ + " link set " + va_ + " up") && orden("ip -n " + b_ + " link set " + vb + " up") &&
             orden("ip -n " + a_ + " link set lo up");
  }
  static void TearDownTestSuite() {
    if (a_.empty()) return;
    orden("ip netns del " + a_);
    orden("ip netns del " + b_);
  }
  void SetUp() override {
    if (!listo_) GTEST_SKIP() << "hacen falta root y espacios de red (ip netns)";
  }

  static inline std::string a_, b_, va_;
  static inline bool listo_ = false;
};

// Un socket que escucha (TCP) o recibe (UDP) en el espacio del hilo que lo crea.
int socket_en_a(bool v6, int tipo, std::uint16_t puerto) {
  const int fd = ::socket(v6 ? AF_INET6 : AF_INET, tipo | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int uno = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
  int r;
  if (v6) {
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &uno, sizeof uno);
    sockaddr_in6 d{};
    d.sin6_family = AF_INET6;
    d.sin6_port = htons(puerto);
    r = ::bind(fd, reinterpret_cast<sockaddr*>(&d), sizeof d);
  } else {
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_port = htons(puerto);
    r = ::bind(fd, reinterpret_cast<sockaddr*>(&d), sizeof d);
  }
  if (r != 0) std::abort();
  if (tipo == SOCK_STREAM) ::listen(fd, 16);
  return fd;
}

// Los rechazos que llegan por NFLOG al espacio dado.
struct Rechazos {
  std::mutex m;
  std::condition_variable hay_evento;
  std::vector<EventoRechazo> eventos;
  std::unique_ptr<SuscripcionRechazos> suscripcion;
  Hecho suscribir(const std::string& ns) {
    auto r = en_espacio(ns, [&] {
      return std::optional<Resultado<std::unique_ptr<SuscripcionRechazos>>>(
          plataforma_wfp_del_sistema().suscribir([this](const EventoRechazo& e) {
            std::lock_guard g(m);
            eventos.push_back(e);
            hay_evento.notify_all();
          }));
    });
    if (!r->ok()) return std::move(*r).error();
    suscripcion = std::move(**r);
    return {};
  }
  // Espera (con `m` tomado en `cerrojo`) a que llegue un evento que cumpla
  // `es`; falso si no llegó en 5 s.
  template <class Condicion>
  bool esperar(std::unique_lock<std::mutex>& cerrojo, Condicion es) {
    return hay_evento.wait_for(cerrojo, std::chrono::seconds(5),
                               [&] { return std::any_of(eventos.begin(), eventos.end(), es); });
  }
};

// Un paquete que se sabe rechazado, para saber cuándo ya se vio todo lo de
// antes: el núcleo entrega los avisos de rechazo en orden, así que cuando
// llega el suyo, un flujo permitido que hubiera dado aviso ya lo habría dado.
void enviar_centinela(const std::string& origen, std::uint8_t protocolo, const char* destino, std::uint16_t puerto) {
  en_espacio(origen, [&] {
    const int s = ::socket(AF_INET, (protocolo == 6 ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_port = htons(puerto);
    ::inet_pton(AF_INET, destino, &d.sin_addr);
    const char dato = 'x';
    if (protocolo == 6) {
      ::connect(s, reinterpret_cast<sockaddr*>(&d), sizeof d);
    } else {
      ::sendto(s, &dato, 1, 0, reinterpret_cast<sockaddr*>(&d), sizeof d);
    }
    ::close(s);
    return 0;
  });
}

struct Flujo {
  const char* nombre;
  bool v6;
  std::uint8_t protocolo;  // 6 o 17
  std::uint16_t puerto;
};

// Intenta el flujo desde el espacio `origen` hacia `destino`; verdadero si
// llegó al receptor.
bool probar_flujo(const std::string& origen, const char* destino, const Flujo& f, int receptor) {
  const int cliente = en_espacio(origen, [&] {
    return ::socket(f.v6 ? AF_INET6 : AF_INET, (f.protocolo == 6 ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  });
  sockaddr_storage d{};
  socklen_t largo;
  if (f.v6) {
    auto* d6 = reinterpret_cast<sockaddr_in6*>(&d);
    d6->sin6_family = AF_INET6;
    d6->sin6_port = htons(f.puerto);
    ::inet_pton(AF_INET6, destino, &d6->sin6_addr);
    largo = sizeof *d6;
  } else {
    auto* d4 = reinterpret_cast<sockaddr_in*>(&d);
    d4->sin_family = AF_INET;
    d4->sin_port = htons(f.puerto);
    ::inet_pton(AF_INET, destino, &d4->sin_addr);
    largo = sizeof *d4;
  }
  bool llego = false;
  if (f.protocolo == 6) {
    ::connect(cliente, reinterpret_cast<sockaddr*>(&d), largo);
    pollfd p{cliente, POLLOUT, 0};
    if (::poll(&p, 1, 700) == 1) {
      int err = 0;
      socklen_t l = sizeof err;
      ::getsockopt(cliente, SOL_SOCKET, SO_ERROR, &err, &l);
      llego = err == 0;
    }
    if (llego) {
      const int aceptado = ::accept(receptor, nullptr, nullptr);
      if (aceptado >= 0) ::close(aceptado);
    }
  } else {
    const char dato = 'x';
    ::sendto(cliente, &dato, 1, 0, reinterpret_cast<sockaddr*>(&d), largo);
    pollfd p{receptor, POLLIN, 0};
    if (::poll(&p, 1, 700) == 1) {
      char b2[16];
      llego = ::recv(receptor, b2, sizeof b2, 0) == 1;
    }
  }
  ::close(cliente);
  return llego;
}

TEST_F(NftEnEspacioDeRed, CoincideConElModeloConPaquetesReales) {
  const auto va = en_espacio(a_, [&] { return static_cast<std::uint64_t>(::if_nametoindex(va_.c_str())); });
  ASSERT_NE(va, 0u);
  const auto E4 = CapaWfp::EntradaV4, E6 = CapaWfp::EntradaV6;
  const auto P = TipoSesion::politica, S = TipoSesion::salidas;
  const std::vector<std::pair<TipoSesion, FiltroWfp>> filtros = {
      {P, {E4, {InterfazLocal{va}}, true, 0}},                                                            // 0 base v4
      {P, {E6, {InterfazLocal{va}}, true, 0}},                                                            // 1 base v6
      {P, {E4, {InterfazLocal{va}, DireccionRemota{ip("10.77.0.2")}, Protocolo{6}, PuertosLocales{{22, 22}}, PuertosLocales{{80, 80}}}, false, 10}},
      {P, {E6, {InterfazLocal{va}, DireccionRemota{ip("fd77::2")}, Protocolo{17}, PuertosLocales{{53, 53}}}, false, 10}},
      {P, {E4, {InterfazLocal{va}, Protocolo{17}, PuertosLocales{{5000, 6000}}}, false, 10}},             // 4
      {P, {E4, {InterfazLocal{va}, Protocolo{6}, PuertosLocales{{443, 443}}}, false, 20}},                // 5 gana al 6
      {P, {E4, {InterfazLocal{va}, Protocolo{6}, PuertosLocales{{443, 443}}}, true, 15}},
      {P, {E4, {InterfazLocal{va}, Protocolo{6}, PuertosLocales{{8080, 8080}}}, true, 30}},               // 7 gana al 8
      {P, {E4, {InterfazLocal{va}, Protocolo{6}, PuertosLocales{{8080, 8080}}}, false, 10}},
      {S, {E4, {Protocolo{17}, PuertosLocales{{5353, 5353}}}, true, 0}},                                  // 9 otra subcapa
  };
  const std::vector<Flujo> flujos = {
      {"tcp4/22", false, 6, 22},   {"tcp4/80", false, 6, 80},     {"tcp4/25", false, 6, 25},
      {"tcp4/443", false, 6, 443}, {"tcp4/8080", false, 6, 8080}, {"udp4/5400", false, 17, 5400},
      {"udp4/5353", false, 17, 5353}, {"udp6/53", true, 17, 53},  {"udp6/54", true, 17, 54},
      {"tcp6/22", true, 6, 22},
  };

  // El mismo conjunto en los dos motores.
  ModeloWfp modelo;
  auto mp = SesionWfp::abrir(modelo, TipoSesion::politica);
  auto ms = SesionWfp::abrir(modelo, TipoSesion::salidas);
  ASSERT_TRUE(mp.ok() && ms.ok());
  auto np = en_espacio(a_, [] { return std::optional<Resultado<SesionWfp>>(SesionWfp::abrir(TipoSesion::politica)); });
  auto ns = en_espacio(a_, [] { return std::optional<Resultado<SesionWfp>>(SesionWfp::abrir(TipoSesion::salidas)); });
  ASSERT_TRUE(np->ok()) << np->error().texto();
  ASSERT_TRUE(ns->ok()) << ns->error().texto();
  std::map<std::uint64_t, std::size_t> indice_modelo, indice_nft;
  ASSERT_TRUE((*np)->empezar_transaccion().ok());
  for (std::size_t k = 0; k < filtros.size(); ++k) {
    const auto& [tipo, f] = filtros[k];
    auto idm = (tipo == P ? *mp : *ms).anadir_filtro(f);
    auto idn = (tipo == P ? **np : **ns).anadir_filtro(f);
    ASSERT_TRUE(idm.ok() && idn.ok()) << k << (idn.ok() ? "" : idn.error().texto());
    indice_modelo[*idm] = k;
    indice_nft[*idn] = k;
  }
  ASSERT_TRUE((*np)->confirmar_transaccion().ok());

  Rechazos rechazos_vistos;
  ASSERT_TRUE(rechazos_vistos.suscribir(a_).ok());
  auto& m = rechazos_vistos.m;
  auto& eventos = rechazos_vistos.eventos;

  std::size_t rechazos = 0;
  for (const auto& f : flujos) {
    PaqueteModelo p;
    p.capa = f.v6 ? E6 : E4;
    p.interfaz_local = va;
    p.remota = ip(f.v6 ? "fd77::2" : "10.77.0.2");
    p.protocolo = f.protocolo;
    p.puerto_local = f.puerto;
    p.puerto_remoto = 40000;
    const auto esperado = modelo.clasificar(p);

    const int receptor = en_espacio(a_, [&] { return socket_en_a(f.v6, f.protocolo == 6 ? SOCK_STREAM : SOCK_DGRAM, f.puerto); });
    {
      std::lock_guard g(m);
      eventos.clear();
    }
    const bool llego = probar_flujo(b_, f.v6 ? "fd77::1" : "10.77.0.1", f, receptor);
    ::close(receptor);
    EXPECT_EQ(llego, esperado.veredicto != Veredicto::bloquear) << f.nombre;
    std::unique_lock g(m);
    if (esperado.veredicto == Veredicto::bloquear) {
      ++rechazos;
      ASSERT_TRUE(rechazos_vistos.esperar(g, [](const EventoRechazo&) { return true; }))
          << f.nombre << ": sin evento de rechazo";
      const auto& e = eventos.front();
      EXPECT_EQ(indice_nft.at(e.filtro), indice_modelo.at(*esperado.filtro)) << f.nombre;
      EXPECT_EQ(e.protocolo, f.protocolo) << f.nombre;
      EXPECT_EQ(e.origen, p.remota) << f.nombre;
      EXPECT_EQ(e.puerto, f.puerto) << f.nombre;
    } else {
      // Al puerto 7 de a por UDP solo llega el rechazo de la base v4.
      g.unlock();
      enviar_centinela(b_, 17, "10.77.0.1", 7);
      g.lock();
      ASSERT_TRUE(rechazos_vistos.esperar(g, [](const EventoRechazo& e) { return e.puerto == 7; })) << f.nombre;
      EXPECT_EQ(eventos.size(), 1u) << f.nombre << ": un flujo permitido dio un aviso de rechazo";
    }
  }
  EXPECT_EQ(rechazos, 5u);  // la tabla tiene permitidos y rechazados de verdad
}

// Los límites de salida del proceso de red: el paquete es la cuenta del
// proceso (aquí root, que es SYSTEM) y solo puede conectar por TCP a ciertos puertos.
TEST_F(NftEnEspacioDeRed, SalidasPorCuentaComoElModelo) {
  const Sid yo = sid_de_usuario_unix(::geteuid());
  const auto S4 = CapaWfp::SalidaV4;
  const std::vector<FiltroWfp> filtros = {
      {S4, {Paquete{yo}, Protocolo{6}, PuertosRemotos{{53, 53}}, PuertosRemotos{{80, 80}}, PuertosRemotos{{443, 443}}}, false, 10},
      {S4, {Paquete{yo}, Protocolo{6}}, true, 5},
  };
  ModeloWfp modelo;
  auto ms = SesionWfp::abrir(modelo, TipoSesion::salidas);
  auto ns = en_espacio(a_, [] { return std::optional<Resultado<SesionWfp>>(SesionWfp::abrir(TipoSesion::salidas)); });
  ASSERT_TRUE(ns->ok()) << ns->error().texto();
  std::map<std::uint64_t, std::size_t> indice_modelo, indice_nft;
  for (std::size_t k = 0; k < filtros.size(); ++k) {
    indice_modelo[*ms->anadir_filtro(filtros[k])] = k;
    auto id = (*ns)->anadir_filtro(filtros[k]);
    ASSERT_TRUE(id.ok()) << id.error().texto();
    indice_nft[*id] = k;
  }
  Rechazos rechazos_vistos;
  ASSERT_TRUE(rechazos_vistos.suscribir(a_).ok());
  auto& m = rechazos_vistos.m;
  auto& eventos = rechazos_vistos.eventos;
  for (const Flujo& f : {Flujo{"tcp4/443", false, 6, 443}, Flujo{"tcp4/8443", false, 6, 8443}, Flujo{"udp4/9999", false, 17, 9999}}) {
    PaqueteModelo p;
    p.capa = S4;
    p.remota = ip("10.77.0.2");
    p.protocolo = f.protocolo;
    p.puerto_local = 40000;
    p.puerto_remoto = f.puerto;
    p.paquete = yo;
    const auto esperado = modelo.clasificar(p);
    const int receptor = en_espacio(b_, [&] { return socket_en_a(false, f.protocolo == 6 ? SOCK_STREAM : SOCK_DGRAM, f.puerto); });
    {
      std::lock_guard g(m);
      eventos.clear();
    }
    EXPECT_EQ(probar_flujo(a_, "10.77.0.2", f, receptor), esperado.veredicto != Veredicto::bloquear) << f.nombre;
    ::close(receptor);
    std::unique_lock g(m);
    if (esperado.veredicto == Veredicto::bloquear) {
      ASSERT_TRUE(rechazos_vistos.esperar(g, [](const EventoRechazo&) { return true; })) << f.nombre;
      EXPECT_EQ(indice_nft.at(eventos[0].filtro), indice_modelo.at(*esperado.filtro));
      EXPECT_EQ(eventos[0].origen, p.remota);
    } else {
      // TCP hacia otra dirección de b: lo rechaza el filtro de todo TCP, y su
      // origen no es el de ningún flujo.
      const auto centinela = ip("10.77.0.3");
      g.unlock();
      enviar_centinela(a_, 6, "10.77.0.3", 8443);
      g.lock();
      ASSERT_TRUE(rechazos_vistos.esperar(g, [&](const EventoRechazo& e) { return e.origen == centinela; })) << f.nombre;
      EXPECT_EQ(eventos.size(), 1u) << f.nombre << ": un flujo permitido dio un aviso de rechazo";
    }
  }
}

TEST_F(NftEnEspacioDeRed, BorrarYAbortarSobreLaTablaReal) {
  auto s = en_espacio(a_, [] { return std::optional<Resultado<SesionWfp>>(SesionWfp::abrir(TipoSesion::politica)); });
  ASSERT_TRUE(s->ok()) << s->error().texto();
  auto& sesion = **s;
  const auto id = sesion.anadir_filtro({CapaWfp::EntradaV4, {Protocolo{6}, PuertosLocales{{9, 9}}}, true, 0});
  ASSERT_TRUE(id.ok());
  const std::string listar = "ip netns exec " + a_ + " nft list table inet tavro_politica";
  EXPECT_NE(salida_de(listar).find("dport 9"), std::string::npos);
  ASSERT_TRUE(sesion.empezar_transaccion().ok());
  ASSERT_TRUE(sesion.borrar_filtro(*id).ok());
  ASSERT_TRUE(sesion.abortar_transaccion().ok());
  EXPECT_NE(salida_de(listar).find("dport 9"), std::string::npos);
  ASSERT_TRUE(sesion.borrar_filtro(*id).ok());
  EXPECT_EQ(salida_de(listar).find("dport 9"), std::string::npos);
  const auto inexistente = sesion.borrar_filtro(*id);
  ASSERT_FALSE(inexistente.ok());
  EXPECT_EQ(inexistente.error().texto(), "no existe el filtro " + std::to_string(*id) + " (os error 2150760451)");
  EXPECT_EQ(inexistente.error().externo().codigo_sistema, WFP_FILTRO_INEXISTENTE);
  EXPECT_TRUE(inexistente.error().tiene_categoria(Categoria::no_encontrado));
  // Una segunda sesión de política choca con la primera, con el texto del
  // modelo y de WFP aunque la tabla sea de otro socket.
  auto otra = en_espacio(a_, [] { return std::optional<Resultado<SesionWfp>>(SesionWfp::abrir(TipoSesion::politica)); });
  ASSERT_FALSE(otra->ok());
  EXPECT_EQ(otra->error().texto(), "la subcapa «Tavro: política de acceso» ya existe (os error 2150760457)");
  EXPECT_EQ(otra->error().externo().codigo_sistema, WFP_YA_EXISTE);
}

// La tabla de la máquina de estados del modelo (wfp_modelo_pruebas.cpp), sin
// los fallos que solo el modelo sabe provocar, sobre la tabla real: mismos
// textos, y en vigor lo que nftables tiene instalado.
TEST_F(NftEnEspacioDeRed, MaquinaDeTransaccionesComoElModelo) {
  const std::string listar = "ip netns exec " + a_ + " nft list table inet tavro_politica";
  casos_transaccion::correr(
      {[&] {
         return std::move(*en_espacio(a_, [] {
           return std::optional<Resultado<SesionWfp>>(SesionWfp::abrir(TipoSesion::politica));
         }));
       },
       [&] {
         // Cada bloqueo registra con el prefijo "tavro <id> <capa>".
         std::set<std::uint64_t> ids;
         const std::string tabla = salida_de(listar);
         const std::regex prefijo("prefix \"tavro ([0-9]+) ");
         for (auto it = std::sregex_iterator(tabla.begin(), tabla.end(), prefijo); it != std::sregex_iterator(); ++it)
           ids.insert(std::stoull((*it)[1]));
         return ids;
       },
       nullptr});
}

TEST_F(NftEnEspacioDeRed, LaTablaDesapareceConElProceso) {
  int tubo[2];
  ASSERT_EQ(::pipe(tubo), 0);
  const pid_t hijo = ::fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    const int fd = ::open(("/run/netns/" + a_).c_str(), O_RDONLY);
    if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) ::_exit(2);
    auto s = SesionWfp::abrir(TipoSesion::salidas);
    if (!s.ok() || !s->anadir_filtro({CapaWfp::SalidaV4, {Protocolo{6}}, true, 0}).ok()) ::_exit(3);
    const char listo = 'l';
    if (::write(tubo[1], &listo, 1) != 1) ::_exit(4);
    ::pause();
    ::_exit(0);
  }
  ::close(tubo[1]);
  char c = 0;
  ASSERT_EQ(::read(tubo[0], &c, 1), 1);
  ::close(tubo[0]);
  const std::string tabla = nft::nombre_de_tabla(TipoSesion::salidas, static_cast<std::uint64_t>(hijo));
  const std::string listar = "ip netns exec " + a_ + " nft list tables";
  EXPECT_NE(salida_de(listar).find(tabla), std::string::npos);
  ::kill(hijo, SIGKILL);
  int estado = 0;
  ::waitpid(hijo, &estado, 0);
  EXPECT_EQ(salida_de(listar).find(tabla), std::string::npos);
}

}  // namespace
}  // namespace tavro::windows
