// Bancos del camino de los datos entre dos procesos de red de una máquina,
// de tubería de paquetes a tubería de paquetes y sin TUN: cada proceso de red
// corre en su hilo con su runtime (lo mismo que dos procesos: no comparten
// nada más que el loopback), su conducto genera o cuenta paquetes de 1280
// bytes. Y la memoria de un proceso de red con 100 miembros conectados, que
// simula un proceso ayudante con 100 endpoints.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "identidad/pruebas/red_de_prueba.hpp"
#include "kit/plazo.hpp"
#include "kit/runtime.hpp"
#include "registro/recursos.hpp"
#include "tavro/textos_fijos.hpp"
#include "tunel/red/proceso_de_red.hpp"
#include "tunel/red/pruebas/en_memoria.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tavro;
using namespace tavro::red;
using namespace tavro::identidad::prueba;
using identidad::TipoDeclaracion;

// Size of the whole packet, IPv6 header included; the MB per second below therefore count headers
// too.
constexpr std::size_t TAM = 1280;

// Genera paquetes hacia la red o cuenta los que salen de ella.
class ConductoBanco final : public ConductoPaquetes {
 public:
  // Set from the benchmark thread and read by leer_paquetes at the start of each pass, so a change
  // takes effect on the next pass, not at once.
  enum Modo : int { parado = 0, flujo = 1, latencia = 2, fin = 3, ritmo = 4 };
  std::atomic<int> modo{parado};
  Paquete plantilla;
  std::atomic<std::uint64_t> recibidos{0};
  std::atomic<bool> medir{false};
  std::vector<std::int64_t> latencias;  // solo las toca el hilo de este proceso

  kit::Tarea<void> leer_paquetes(kit::Emisor<Paquete> entrada) override {
    for (;;) {
      const int m = modo.load();
      if (m == fin) co_return;
      if (m == parado) {
        (void)co_await kit::dormir(1ms);
        continue;
      }
      // Packets that do not fit are dropped, and the pause lasts at least 1 ms, so 10000 packets
      // per second is the ceiling.
      if (m == ritmo) {  // diez cada milisegundo: una carga fija y moderada
        for (int i = 0; i < 10; ++i) (void)entrada.intentar_enviar(plantilla);
        (void)co_await kit::dormir(1ms);
        if (entrada.cerrada()) co_return;
        continue;
      }
      if (m == latencia) {
        Paquete p = plantilla;
        const auto t = std::chrono::steady_clock::now().time_since_epoch().count();
        // The send time goes after 40 bytes of IPv6 header and 8 of UDP. Both ends live in one
        // process and read the same steady clock, so the receiver can subtract directly.
        std::memcpy(p.data() + 48, &t, sizeof t);
        const auto puesto = co_await entrada.enviar(std::move(p));
        if (puesto.cancelada() || !*puesto) co_return;
        (void)co_await kit::dormir(1ms);
        continue;
      }
      // Llena la cola de golpe y espera hueco solo cuando está llena.
      while (entrada.intentar_enviar(plantilla) == kit::Envio::enviado) {
      }
      // Reached when the attempt above fails. It suspends the coroutine, which lets the rest of
      // the runtime work, and ends the reader if the queue is closed.
      const auto puesto = co_await entrada.enviar(plantilla);
      if (puesto.cancelada() || !*puesto) co_return;
    }
  }

  kit::Tarea<void> escribir_lotes(kit::Receptor<Paquete> salida) override {
    for (;;) {
      // Takes what is already queued without suspending and waits only when there is nothing. The
      // outer optional says whether there was something to take; an empty inner one ends the
      // writer.
      auto p = salida.intentar();
      if (!p) {
        auto siguiente = co_await salida.recibir();
        if (siguiente.cancelada()) co_return;
        p.emplace(std::move(*siguiente));
      }
      if (!*p) co_return;
      // Relaxed is enough: the counter orders no other data.
      recibidos.fetch_add(1, std::memory_order_relaxed);
      // 56 is the offset 48 plus the 8 bytes of the time. Keep medir on only while the sender is
      // in latencia mode, since in the other modes those bytes are filler.
      if (medir.load(std::memory_order_relaxed) && (*p)->size() >= 56) {
        std::int64_t t = 0;
        std::memcpy(&t, (*p)->data() + 48, sizeof t);
        latencias.push_back(std::chrono::steady_clock::now().time_since_epoch().count() - t);
      }
    }
  }
};

// A monitor that gives no orders: recibir_orden stays pending, looking at the flag every 5 ms, and
// returns an empty order once it is set. Notices are discarded and reported as sent.
class ViaMuda final : public ViaMonitor {
 public:
  explicit ViaMuda(std::shared_ptr<std::atomic<bool>> parar) : parar_(std::move(parar)) {}
  kit::Tarea<Resultado<std::optional<proto::Orden>>> recibir_orden() override {
    while (!parar_->load()) (void)co_await kit::dormir(5ms);
    co_return std::optional<proto::Orden>{};
  }
  kit::Tarea<Hecho> enviar_aviso(const proto::Aviso&) override { co_return Hecho{}; }

 private:
  std::shared_ptr<std::atomic<bool>> parar_;
};

struct Miembro {
  Llaves llaves;
  std::uint32_t ipv4 = 0;
  std::uint16_t puerto = 0;
};

// One root signs every state and certificate here. The helper process inherits it through fork, so
// its certificates match the state of the measured process.
RedDePrueba red;

proto::Firmado certificado(const Miembro& m, const std::string& nombre) {
  auto c = red.miembro(m.llaves, nombre);
  c.ipv4 = m.ipv4;
  return firmar(TipoDeclaracion::miembro, c, red.raiz);
}

// Names follow the index, m0, m1 and so on, and the declarations are applied at T, the same
// instant the clock of each network process gives.
identidad::EstadoRed estado_con(const std::vector<Miembro>& miembros) {
  auto s = red.vacio();
  std::vector<proto::Firmado> d{red.doc()};
  for (std::size_t i = 0; i < miembros.size(); ++i) d.push_back(certificado(miembros[i], "m" + std::to_string(i)));
  s.aplicar_declaraciones(std::move(d), T);
  return s;
}

// The address is derived from the public key, so an empty state of the same network is enough to
// compute it.
DireccionIp ipv6_de(const Miembro& m) { return DireccionIp::v6(red.vacio().ipv6_de_equipo(m.llaves.publica)); }

// Builds an IPv6 packet with a UDP header by hand. The payload length is 1280 - 40 = 1240, that is
// 0x04D8, so p[4] is 0x04 and p[5] is 0xD8; 17 is UDP and 64 the hop limit. Source and destination
// go at offsets 8 and 24.
Paquete paquete(const DireccionIp& o, const DireccionIp& d) {
  Paquete p(TAM, 0x5a);
  p[0] = 0x60;
  p[4] = static_cast<std::uint8_t>((TAM - 40) >> 8);
  p[5] = static_cast<std::uint8_t>(TAM - 40);
  p[6] = 17;
  p[7] = 64;
  std::copy_n(o.bytes.begin(), 16, p.begin() + 8);
  std::copy_n(d.bytes.begin(), 16, p.begin() + 24);
  p[40] = 0x30;  // puerto de origen 12345, que no es el del endpoint
  p[41] = 0x39;
  return p;
}

// Un proceso de red en su hilo.
struct Hilo {
  std::shared_ptr<ConductoBanco> tun = std::make_shared<ConductoBanco>();
  std::shared_ptr<std::atomic<bool>> parar = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> listo{false};
  // Written by the network thread before it sets listo, so it can be read from outside once
  // arrancar returns.
  Contexto ctx;
  std::thread hilo;

  void arrancar(const Miembro& yo, const std::vector<Miembro>& todos, identidad::EstadoRed s) {
    InicioRedValidado inicio{{ModoRelay::ninguno(), false}, yo.puerto, "tavro0", {}, std::move(s),
                             Secreto(yo.llaves.semilla), false};
    // Gives the loopback address and port of each other member. With an empty list there are no
    // hints, and the process depends on the others calling it.
    for (const auto& m : todos)
      if (m.llaves.publica != yo.llaves.publica)
        inicio.pistas[m.llaves.publica] = {nexo::Direccion(asio::ip::make_address("127.0.0.1"), m.puerto)};
    hilo = std::thread([this, inicio = std::move(inicio)]() mutable {
      auto rt = std::move(kit::crear_runtime().valor());
      OpcionesRed o;
      // A fixed clock at T, so the test certificates are judged at the instant they were made for.
      o.reloj = &identidad::prueba::reloj_en_T();
      o.al_arrancar = [this](const Contexto& c) {
        ctx = c;
        listo = true;
      };
      (void)rt.bloquear(proceso_de_red(std::move(inicio),
                                       ExtremosRed{tun, std::make_unique<ViaMuda>(parar), nullptr}, std::move(o)));
      // Released in this thread while the runtime still exists, since rt is destroyed when the
      // lambda ends.
      ctx.reset();
    });
    while (!listo) std::this_thread::sleep_for(1ms);
  }
  // Can be repeated: after the first join the thread is no longer joinable. Both signals are
  // given, one to end the packet reader and one to end the monitor channel, before waiting for the
  // thread.
  void terminar() {
    if (!hilo.joinable()) return;
    tun->modo = ConductoBanco::fin;
    parar->store(true);
    hilo.join();
  }
};

// Two network processes that know each other's port from the start. The constructor returns only
// once a packet has crossed from a to b, so connection setup stays out of the measurements; that
// wait has no time limit.
struct Par {
  std::vector<Miembro> m;
  Hilo a, b;
  Par() {
    asio::io_context io;
    m = {{llaves(10), 0, prueba::puerto_libre(io)}, {llaves(11), 0, prueba::puerto_libre(io)}};
    a.tun->plantilla = paquete(ipv6_de(m[0]), ipv6_de(m[1]));
    b.tun->plantilla = paquete(ipv6_de(m[1]), ipv6_de(m[0]));
    a.arrancar(m[0], m, estado_con(m));
    b.arrancar(m[1], m, estado_con(m));
    // Un paquete para que se llamen, y a esperar a que llegue.
    a.tun->modo = ConductoBanco::latencia;
    while (b.tun->recibidos == 0) std::this_thread::sleep_for(1ms);
    // The generator stops and 50 ms are left for packets already on their way, so they do not mix
    // with what is measured next.
    a.tun->modo = ConductoBanco::parado;
    std::this_thread::sleep_for(50ms);
  }
  ~Par() {
    a.terminar();
    b.terminar();
  }
};

// Counts what arrives, not what is sent, over about 3 seconds after one of warm-up. 300000 packets
// in 3.0 s give 100000 per second and, at 1280 bytes each, 128 MB per second.
void contar(benchmark::State& estado, bool dos_sentidos) {
  Par par;
  for (auto _ : estado) {
    par.a.tun->modo = ConductoBanco::flujo;
    if (dos_sentidos) par.b.tun->modo = ConductoBanco::flujo;
    std::this_thread::sleep_for(1s);  // calentar
    // Both counters are added in both cases, so with two directions the result is the total of the
    // two.
    const auto r0 = par.b.tun->recibidos.load() + par.a.tun->recibidos.load();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(3s);
    const auto r1 = par.b.tun->recibidos.load() + par.a.tun->recibidos.load();
    // The real elapsed time is used because sleep_for may last longer than requested.
    const auto dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    par.a.tun->modo = ConductoBanco::parado;
    par.b.tun->modo = ConductoBanco::parado;
    const double pps = static_cast<double>(r1 - r0) / dt;
    estado.counters["paquetes_por_s"] = pps;
    estado.counters["MB_por_s"] = pps * TAM / 1e6;
  }
}

void BM_UnSentido(benchmark::State& estado) { contar(estado, false); }
void BM_DosSentidos(benchmark::State& estado) { contar(estado, true); }

void BM_Latencia(benchmark::State& estado) {
  std::vector<std::int64_t> l;
  {
    Par par;
    for (auto _ : estado) {
      // Switched on before the generator starts, so the first packets are measured too.
      par.b.tun->medir = true;
      par.a.tun->modo = ConductoBanco::latencia;  // uno cada milisegundo, sin colas
      std::this_thread::sleep_for(3s);
      par.a.tun->modo = ConductoBanco::parado;
      // Leaves time for the last packets to arrive before measuring is switched off.
      std::this_thread::sleep_for(100ms);
      par.b.tun->medir = false;
    }
    // The threads are joined here because latencias has no lock; the destructor of Par calls
    // terminar again with no effect.
    par.a.terminar();
    par.b.terminar();
    l = par.b.tun->latencias;  // el hilo de b ya terminó: se puede leer
  }
  std::sort(l.begin(), l.end());
  // Without samples the indices below would read outside the vector.
  if (l.empty()) return;
  estado.counters["paquetes"] = static_cast<double>(l.size());
  // Nanoseconds to microseconds. With 3000 sorted samples the median is the one at index 1500 and
  // the p99 the one at 2970.
  estado.counters["mediana_us"] = static_cast<double>(l[l.size() / 2]) / 1000.0;
  estado.counters["p99_us"] = static_cast<double>(l[l.size() * 99 / 100]) / 1000.0;
}

// El ayudante: 100 endpoints que saludan como sus miembros y se quedan.
[[noreturn]] void ayudante(const std::vector<Miembro>& m, std::uint16_t puerto) {
  auto rt = std::move(kit::crear_runtime().valor());
  // Endpoints and connections are kept in vectors outside the coroutine so that they outlive each
  // pass of the loop.
  std::vector<nexo::Endpoint> extremos;
  std::vector<nexo::Conexion> conexiones;
  rt.bloquear([&]() -> kit::Tarea<void> {
    // Starts at 1 because member 0 is the process being measured.
    for (std::size_t i = 1; i < m.size(); ++i) {
      nexo::Ajustes aj;
      aj.semilla = Secreto(m[i].llaves.semilla);
      aj.alpn = std::string(textos::ALPN_DATOS);
      aj.relay = nexo::ModoRelay::ninguno();
      auto e = nexo::Endpoint::abrir(co_await asio::this_coro::executor, std::move(aj));
      if (!e) continue;
      extremos.push_back(std::move(*e));
      // Sin lista entre llaves: GCC 12 no sabe guardar su arreglo en el marco de la corrutina.
      std::vector<nexo::Direccion> pistas;
      pistas.push_back(nexo::Direccion(asio::ip::make_address("127.0.0.1"), puerto));
      auto c = co_await extremos.back().conectar(m[0].llaves.publica, std::move(pistas));
      if (!c) continue;
      auto s = co_await c->abrir_bidi();
      if (!s) continue;
      proto::Saludo saludo;
      saludo.raiz = red.raiz.bytes();
      // Same name and index as in estado_con, so the certificate describes the same member the
      // measured process has in its state.
      saludo.cadena.push_back(certificado(m[i], "m" + std::to_string(i)));
      auto w = co_await s->envio.escribir_todo(saludo.a_bytes());
      if (!w) continue;
      (void)s->envio.terminar();
      (void)co_await s->recepcion.leer_hasta_el_final(1 << 20);
      conexiones.push_back(std::move(*c));
    }
    // Keeps the runtime turning, so the connections stay attended while the parent measures.
    for (;;) (void)co_await kit::dormir(1s);
  }());
  // Ends without running the exit handlers inherited from the parent, and lets the function honour
  // noreturn.
  std::_Exit(0);
}

void BM_MemoriaConCienMiembros(benchmark::State& estado) {
  std::vector<Miembro> m;
  asio::io_context io;
  // 101 members: number 0 is measured and the other 100 are played by the helper. Only number 0
  // needs a port known in advance.
  for (std::uint16_t i = 0; i <= 100; ++i) m.push_back({llaves(static_cast<std::uint16_t>(200 + i)), 0, 0});
  m[0].puerto = prueba::puerto_libre(io);
  // Taken before the fork and before the network thread exists, as a baseline to compare with.
  const auto antes = registro::medir_recursos();
  // The fork comes before the network thread is started: a child keeps only the thread that called
  // fork, and a lock held by another would stay locked in it.
  const pid_t hijo = fork();
  if (hijo == 0) ayudante(m, m[0].puerto);
  for (auto _ : estado) {
    Hilo a;
    a.arrancar(m[0], {}, estado_con(m));
    const auto limite = std::chrono::steady_clock::now() + 60s;
    std::size_t equipos = 0;
    while (std::chrono::steady_clock::now() < limite) {
      {
        // The network thread changes this map, so even its size is read under the lock.
        std::lock_guard cerrojo(a.ctx->m_conexiones_abiertas);
        equipos = a.ctx->conexiones_abiertas.size();
      }
      // If the 60 seconds pass first, memory is measured anyway and miembros_conectados shows with
      // how many.
      if (equipos >= 100) break;
      std::this_thread::sleep_for(20ms);
    }
    // One second for memory to settle after the last connection.
    std::this_thread::sleep_for(1s);
    const auto r = registro::medir_recursos();
    estado.counters["miembros_conectados"] = static_cast<double>(equipos);
    if (r) estado.counters["residente_MB"] = static_cast<double>(r->memoria_kib) / 1024.0;
    if (antes) estado.counters["residente_antes_MB"] = static_cast<double>(antes->memoria_kib) / 1024.0;
    // The helper never exits by itself. waitpid collects it so that no zombie remains; a second
    // iteration would find no helper, hence the single iteration in the registration.
    kill(hijo, SIGKILL);
    waitpid(hijo, nullptr, 0);
    a.terminar();
  }
}

// Una carga moderada en los dos sentidos durante TAVRO_BANCO_MINUTOS minutos
// (sin la variable, no corre), con la memoria residente cada minuto: para
// ver a mano que no crece. No es una prueba.
void BM_RecorridoLargo(benchmark::State& estado) {
  const char* v = std::getenv("TAVRO_BANCO_MINUTOS");
  // atoi gives 0 for text that is not a number, which skips the benchmark just as a missing
  // variable does.
  const int minutos = v ? std::atoi(v) : 0;
  if (minutos <= 0) {
    estado.SkipWithError("sin TAVRO_BANCO_MINUTOS");
    for (auto _ : estado) {
    }
    return;
  }
  Par par;
  for (auto _ : estado) {
    par.a.tun->modo = ConductoBanco::ritmo;
    par.b.tun->modo = ConductoBanco::ritmo;
    double primero = 0, maximo = 0, ultimo = 0;
    // Samples at both ends: with 5 minutes there are 6, the first taken without sleeping.
    for (int i = 0; i <= minutos; ++i) {
      if (i > 0) std::this_thread::sleep_for(60s);
      const auto r = registro::medir_recursos();
      // A failed measurement counts as 0 MB. The figure covers the whole process, so it includes
      // both network threads.
      const double mb = r ? static_cast<double>(r->memoria_kib) / 1024.0 : 0;
      if (i == 0) primero = mb;
      maximo = std::max(maximo, mb);
      ultimo = mb;
      std::fprintf(stderr, "minuto %d: residente %.1f MB, recibidos %llu\n", i, mb,
                   static_cast<unsigned long long>(par.a.tun->recibidos + par.b.tun->recibidos));
    }
    estado.counters["residente_inicio_MB"] = primero;
    estado.counters["residente_max_MB"] = maximo;
    estado.counters["residente_fin_MB"] = ultimo;
    estado.counters["paquetes"] = static_cast<double>(par.a.tun->recibidos + par.b.tun->recibidos);
  }
}

// One iteration is enough because each benchmark sets its own duration with sleeps. Real time is
// used since the work happens in other threads and the CPU time of this one would say almost
// nothing.
BENCHMARK(BM_UnSentido)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_DosSentidos)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Latencia)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_MemoriaConCienMiembros)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RecorridoLargo)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
