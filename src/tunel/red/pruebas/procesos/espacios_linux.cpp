/*
 * Puts each member in its own network namespace, cabled to a shared bridge, starts a network
 * process there and plays the monitor at the other end of its channel and packet pipe. Two reader
 * coroutines per process fill the lists and the state store kept in the member, and the test sees
 * them grow while a wait runs the runtime. Members have to exist before a launch that should hint
 * at them. Stopping a process closes both ends and waits for its readers, which hold a plain
 * pointer to the member.
 */
#include "espacios.hpp"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "canal/canal.hpp"
#include "kit/plazo.hpp"
#include "nexo/id.hpp"
#include "registro/archivo.hpp"
#include "tavro/id_corto.hpp"
#include "tavro_windows/tuberia.hpp"
#include "windows/lanzador/lanzar.hpp"

namespace tavro::red::espacios {

namespace {

using identidad::TipoDeclaracion;
using identidad::prueba::firmar;

// El registro en archivo del proceso de pruebas, una vez: el relevo de cada
// proceso de red escribe ahí sus líneas.
const std::filesystem::path& carpeta_del_registro() {
  struct Carpeta {
    std::filesystem::path ruta =
        std::filesystem::temp_directory_path() / ("tavro-espacios-" + std::to_string(::getpid()));
    Carpeta() {
      // Las líneas de depuración de los enlaces dicen qué pasó con cada
      // conexión; las de traza, cada paquete que el filtro tira.
      ::setenv("TAVRO_LOG", "info,tavro::tunel=debug,tavro::tunel::enlace=trace", 0);
      EXPECT_TRUE(registro::preparar(ruta).ok());
    }
    ~Carpeta() {
      std::error_code ec;
      std::filesystem::remove_all(ruta, ec);
    }
  };
  // Built on the first call and shared by later tests in this process; the folder is deleted at
  // exit.
  static Carpeta c;
  return c.ruta;
}

// Lives in the coroutine's frame, so the count drops however the reader ends; `parar` waits for
// zero before releasing what the readers use.
struct Cuenta {
  int& n;
  explicit Cuenta(int& x) : n(x) { ++n; }
  ~Cuenta() { --n; }
};

// Lo que el proceso escribe en su tubería: cada paquete tras su largo.
kit::Tarea<void> leer_paquetes(std::shared_ptr<canal::TuberiaAsincrona> t, Miembro* m) {
  Cuenta viva(m->lectores);
  for (;;) {
    std::array<std::uint8_t, 2> largo{};
    auto r = co_await canal::leer_exacto(*t, largo);
    if (!r || *r != largo.size()) co_return;
    // The length is big-endian: bytes 0x05 0xDC give 5 * 256 + 220 = 1500.
    Bytes p((std::size_t{largo[0]} << 8) | largo[1]);
    r = co_await canal::leer_exacto(*t, p);
    if (!r || *r != p.size()) co_return;
    m->recibidos.push_back(std::move(p));
  }
}

// Los avisos del canal; los lotes van al almacén, como en el monitor.
kit::Tarea<void> leer_avisos(Miembro* m) {
  Cuenta viva(m->lectores);
  for (;;) {
    auto a = co_await canal::recibir_aviso(m->proceso->canal().tramas);
    if (!a.ok() || !*a) co_return;
    // `l` points inside the notice, so the batch is applied before the notice is moved into the
    // list.
    if (const auto* l = (*a)->aviso.si<proto::TipoAviso::Lote>())
      m->almacen->aplicar_declaraciones(l->declaraciones, segundos_de_ahora());
    m->avisos.push_back(std::move(**a));
  }
}

proto::Bytes a_bytes(const std::string& ip) {
  const auto d = asio::ip::make_address_v4(ip).to_bytes();
  return {d.begin(), d.end()};
}

// Las líneas del registro de la prueba, de todos sus días en orden.
std::vector<std::string> todas_las_lineas() {
  std::vector<std::filesystem::path> archivos;
  std::error_code ec;
  for (const auto& a : std::filesystem::directory_iterator(carpeta_del_registro(), ec)) archivos.push_back(a.path());
  // Directory order is unspecified; sorting keeps older lines in front, which `previas_` needs
  // because it is an index into this list.
  std::sort(archivos.begin(), archivos.end());
  std::vector<std::string> r;
  for (const auto& a : archivos) {
    std::ifstream f(a);
    for (std::string l; std::getline(f, l);) r.push_back(std::move(l));
  }
  return r;
}

}  // namespace

// A namespace belongs to the thread, not the process, hence `thread-self`; this descriptor is the
// way back.
DentroDe::DentroDe(const pruebas::EspacioDeRed& e) : propio_(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
  const int fd = ::open(("/run/netns/" + e.nombre()).c_str(), O_RDONLY | O_CLOEXEC);
  // `setns` runs only when both descriptors opened, so the thread never leaves without a way to
  // return.
  dentro_ = propio_ >= 0 && fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
  if (fd >= 0) ::close(fd);
}

DentroDe::~DentroDe() {
  // Un hilo que se quedara en un espacio ajeno lanzaría ahí lo siguiente.
  if (dentro_ && ::setns(propio_, CLONE_NEWNET) != 0) std::abort();
  if (propio_ >= 0) ::close(propio_);
}

std::uint64_t segundos_de_ahora() { return static_cast<std::uint64_t>(std::time(nullptr)); }

void EnEspacios::SetUp() {
  // Skipping returns from here with `rt_` still empty, which is how `TearDown` knows there is
  // nothing to stop.
  if (::geteuid() != 0) GTEST_SKIP() << "los procesos de red aislados en espacios de red piden root";
  (void)carpeta_del_registro();
  // Las de las pruebas anteriores de este mismo proceso no cuentan.
  previas_ = todas_las_lineas().size();
  auto r = kit::crear_runtime();
  ASSERT_TRUE(r.ok());
  rt_.emplace(std::move(r).valor());
  centro_ = std::make_unique<pruebas::EspacioDeRed>("centro");
  ASSERT_TRUE(centro_->listo()) << "no se pudo crear el espacio del centro";
  ASSERT_TRUE(centro_->ip("link add br0 type bridge") && centro_->ip("link set br0 up"));
}

void EnEspacios::TearDown() {
  if (!rt_) return;
  for (auto& m : miembros_)
    if (m->proceso) parar(*m);
}

Miembro& EnEspacios::nuevo(std::uint16_t n, std::string nombre, std::uint32_t ipv4) {
  auto m = std::make_unique<Miembro>();
  m->llaves = identidad::prueba::llaves(n);
  m->nombre = std::move(nombre);
  m->ipv4 = ipv4;
  const auto k = std::to_string(miembros_.size() + 1);
  m->subyacente = "10.77.0." + k;
  m->espacio = std::make_unique<pruebas::EspacioDeRed>("m" + std::to_string(n));
  const std::string veth = "v" + std::to_string(n);
  // The chain stops at the first step that fails. `nodad` skips duplicate address detection, so
  // the IPv6 address is usable at once.
  const bool ok = m->espacio->listo() && pruebas::unir_con_veth(*m->espacio, "eth0", *centro_, veth) &&
                  centro_->ip("link set " + veth + " master br0") &&
                  m->espacio->ip("addr add " + m->subyacente + "/24 dev eth0") &&
                  m->espacio->ip("-6 addr add fd77::" + k + "/64 dev eth0 nodad");
  EXPECT_TRUE(ok) << "no se pudo preparar el espacio de " << m->nombre;
  miembros_.push_back(std::move(m));
  // The member lives on the heap, so this reference and the readers' pointers survive growth of
  // the vector.
  return *miembros_.back();
}

proto::Firmado EnEspacios::certificado(const Miembro& m, const Llaves& emisor) const {
  auto c = red.miembro(m.llaves, m.nombre);
  c.ipv4 = m.ipv4;
  c.emitido = ahora() - 1000;
  c.caduca = ahora() + 86400 * 30;
  return firmar(TipoDeclaracion::miembro, c, emisor);
}

proto::Firmado EnEspacios::revocacion(const Llaves& revocada, const Llaves& firmante) const {
  // Dated 10 seconds ago, after the 1000 seconds ago of `certificado`, so the revocation is later
  // than the certificate it targets.
  return firmar(TipoDeclaracion::revocacion, red.revocacion(revocada, ahora() - 10), firmante);
}

proto::Firmado EnEspacios::politica(std::uint64_t version, const Miembro* control) const {
  auto p = red.politica(version);
  if (control) {
    p.ajustes.emplace();
    p.ajustes->control = control->llaves.bytes();
  }
  return firmar(TipoDeclaracion::politica, p, red.raiz);
}

identidad::EstadoRed EnEspacios::estado(std::vector<proto::Firmado> declaraciones) const {
  auto s = red.vacio();
  // The network's document goes ahead of the declarations passed in.
  declaraciones.insert(declaraciones.begin(), red.doc());
  s.aplicar_declaraciones(std::move(declaraciones), ahora());
  return s;
}

void EnEspacios::lanzar(Miembro& m, const identidad::EstadoRed& estado, Programa programa,
                        std::optional<std::vector<const Miembro*>> pistas) {
  // Only an absent list means every other member created so far; an empty list launches the
  // process with no hints.
  if (!pistas) {
    pistas.emplace();
    for (const auto& otro : miembros_)
      if (otro.get() != &m) pistas->push_back(otro.get());
  }
  proto::Inicio inicio;
  auto& config = inicio.config.emplace();
  config.interfaz = programa == Programa::solo_datos ? INTERFAZ_SOLO_DATOS : "tavro0";
  config.puerto = PUERTO;
  config.relay = proto::ModoRelayRed::Ninguno;  // sin relays: todo va directo por el puente
  for (const auto* otro : *pistas) {
    proto::PistaRed p;
    p.equipo = otro->llaves.bytes();
    p.direcciones.push_back(proto::Direccion{a_bytes(otro->subyacente), PUERTO});
    config.pistas.push_back(std::move(p));
  }
  inicio.llave.assign(m.llaves.semilla.begin(), m.llaves.semilla.end());
  auto& rol = inicio.rol.poner<proto::TipoRol::Red>();
  rol.estado = estado.a_mensaje();
  rol.ipv4 = true;

  auto par = windows::crear_par_de_tuberias();
  ASSERT_TRUE(par.ok()) << par.error().texto();
  sandbox::OpcionesDeLanzamiento opciones;
  opciones.ejecutable = programa == Programa::tavro ? TAVRO_EJECUTABLE : TAVRO_RED_CON_PLAZOS;
  // Starts as an error because the real result is assigned inside the block, whose end returns the
  // thread to its own namespace.
  Resultado<sandbox::ProcesoRed> p = Error::mensaje("sin lanzar");
  {
    DentroDe dentro(*m.espacio);
    ASSERT_TRUE(dentro.ok()) << "no se pudo entrar en el espacio de " << m.nombre;
    p = rt_->bloquear(sandbox::lanzar(std::move(inicio), std::move(par->cliente), opciones));
  }
  ASSERT_TRUE(p.ok()) << p.error().texto();
  auto t = canal::TuberiaAsincrona::registrar(rt_->ejecutor(), std::move(par->servidor));
  ASSERT_TRUE(t.ok()) << t.error().texto();
  // Process, pipe and store are in place before the readers start, since they use them. Clearing
  // the lists keeps packets from an earlier launch from satisfying a new wait.
  m.proceso.emplace(std::move(p).valor());
  m.tuberia = std::move(t).valor();
  m.almacen.emplace(estado);
  m.recibidos.clear();
  m.avisos.clear();
  kit::lanzar(rt_->ejecutor(), leer_paquetes(m.tuberia, &m));
  kit::lanzar(rt_->ejecutor(), leer_avisos(&m));
}

void EnEspacios::parar(Miembro& m) {
  if (!m.proceso) return;
  // Como el monitor: se cierra el canal y el proceso termina solo; las dos
  // lectoras acaban con sus extremos antes de soltarlos.
  m.proceso->canal().cerrar();
  if (m.tuberia) m.tuberia->cerrar();
  esperar([&] { return m.lectores == 0; }, 10s);
  rt_->bloquear(sandbox::ProcesoRed::terminar(std::move(*m.proceso)));
  m.proceso.reset();
  m.tuberia.reset();
}

void EnEspacios::escribir(Miembro& m, const Bytes& paquete) { escribir_lote(m, {paquete}); }

void EnEspacios::escribir_lote(Miembro& m, const std::vector<Bytes>& paquetes) {
  Bytes crudo;
  for (const auto& p : paquetes) {
    // High byte first: a 300-byte packet is preceded by 1 and 44. Two bytes hold at most 65535, so
    // no packet may be longer.
    crudo.push_back(static_cast<std::uint8_t>(p.size() >> 8));
    crudo.push_back(static_cast<std::uint8_t>(p.size()));
    crudo.insert(crudo.end(), p.begin(), p.end());
  }
  auto r = rt_->bloquear(m.tuberia->escribir_todo(crudo));
  ASSERT_TRUE(r.ok()) << r.error().texto();
}

void EnEspacios::ordenar(Miembro& m, const proto::Orden& orden) {
  auto r = rt_->bloquear(canal::enviar_orden(m.proceso->canal().escritor, orden));
  ASSERT_TRUE(r.ok()) << r.error().texto();
}

bool EnEspacios::esperar(const std::function<bool()>& cond, std::chrono::milliseconds plazo) {
  // La condición se mira fuera del runtime: puede correrlo ella misma (pedir
  // una situación al proceso es enviar una orden y esperar su aviso).
  const auto fin = std::chrono::steady_clock::now() + plazo;
  // The condition is tested before the clock, so one already true succeeds even with a zero limit;
  // a condition that blocks can overrun the limit.
  while (!cond()) {
    if (std::chrono::steady_clock::now() > fin) return false;
    (void)rt_->bloquear(kit::dormir(10ms));
  }
  return true;
}

bool EnEspacios::llega(Miembro& m, const Bytes& p, std::chrono::milliseconds plazo) {
  // Searches everything received since launch and removes nothing, so a repeated packet needs
  // different bytes to be told apart.
  return esperar([&] { return std::find(m.recibidos.begin(), m.recibidos.end(), p) != m.recibidos.end(); }, plazo);
}

bool EnEspacios::enlazados(Miembro& de, Miembro& a) {
  for (std::uint8_t intento = 0; intento < 20; ++intento) {
    // Filling with the attempt number makes each try distinct. The header is IPv6: payload length
    // 60 (100 minus the 40-byte header), next header 17 for UDP, hop limit 64, source at byte 8
    // and destination at 24. Twenty tries of 3 seconds give about a minute.
    Bytes p(100, intento);
    p[0] = 0x60;
    p[4] = 0;
    p[5] = 60;
    p[6] = 17;
    p[7] = 64;
    const auto o = ipv6_de(de), d = ipv6_de(a);
    std::copy_n(o.bytes.begin(), 16, p.begin() + 8);
    std::copy_n(d.bytes.begin(), 16, p.begin() + 24);
    escribir(de, p);
    if (llega(a, p, 3s)) return true;
  }
  return false;
}

std::optional<proto::Situacion> EnEspacios::situacion(Miembro& m) {
  // A fresh number per request, because earlier answers stay in `avisos` and must not pass for
  // this one.
  const std::uint64_t id = siguiente_situacion_++;
  proto::Orden o;
  o.orden.poner<proto::TipoOrden::PideSituacion>(id);
  ordenar(m, o);
  std::optional<proto::Situacion> s;
  esperar([&] {
    for (const auto& a : m.avisos)
      if (const auto* x = a.aviso.si<proto::TipoAviso::Situacion>(); x && x->id == id) s = *x;
    return s.has_value();
  }, 10s);
  return s;
}

std::vector<std::string> EnEspacios::lineas(const std::string& texto, const Miembro* de) const {
  std::vector<std::string> r;
  const std::string corto = de ? id_corto(de->id()) : std::string();
  const auto todas = todas_las_lineas();
  // Starts after the lines that were already there at `SetUp`; an empty `corto` turns the member
  // filter off.
  for (std::size_t i = previas_; i < todas.size(); ++i) {
    const auto& l = todas[i];
    if (l.find(texto) != std::string::npos && (corto.empty() || l.find(corto) != std::string::npos)) r.push_back(l);
  }
  return r;
}

// Computed from the network and the member's key on an empty state, so it needs no certificate.
DireccionIp EnEspacios::ipv6_de(const Miembro& m) const { return DireccionIp::v6(red.vacio().ipv6_de_equipo(m.id())); }

}  // namespace tavro::red::espacios
