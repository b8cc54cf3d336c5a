// Bancos del relay de nexo en loopback, con el servidor, el que acepta y el
// que llama cada uno en su hilo y su runtime, como tres procesos: el caudal
// por el relay frente al directo en la misma ejecución, lo que tarda una
// llamada por el relay hasta el primer datagrama de vuelta y lo que tarda la
// perforación en pasar la conexión al camino directo.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "kit/plazo.hpp"
#include "kit/runtime.hpp"
#include "nexo/endpoint.hpp"
#include "servidor.hpp"
#include "tavro/aleatorio.hpp"

namespace {

using namespace std::chrono_literals;
using namespace nexo;
using Reloj = std::chrono::steady_clock;

[[noreturn]] void fallar(const char* que, const std::string& texto) {
  std::fprintf(stderr, "%s: %s\n", que, texto.c_str());
  std::abort();
}

Ajustes ajustes(ModoRelay relay, bool perforar) {
  Ajustes a;
  a.semilla = tavro::Secreto(32);
  tavro::bytes_al_azar(a.semilla.bytes());
  a.alpn = "tavro/banco-relay/1";
  a.relay = std::move(relay);
  a.perforar_nat = perforar;
  a.avisos = [](std::string_view) {};
  return a;
}

// El servidor de relay en su hilo, con los límites altos: se mide el relay,
// no su freno.
struct Relay {
  kit::Runtime rt = std::move(kit::crear_runtime().valor());
  std::shared_ptr<relay::ServidorRelay> s;
  std::thread hilo;
  Relay() {
    relay::AjustesServidor a;
    a.direccion = "127.0.0.1";
    a.puerto = 0;
    a.tramas_por_segundo = 10'000'000;
    a.bytes_por_segundo = 1ull << 34;
    auto r = relay::ServidorRelay::abrir(rt.ejecutor(), a);
    if (!r) fallar("relay", r.error().texto());
    s = *r;
    hilo = std::thread([this] {
      auto guarda = asio::make_work_guard(rt.contexto());
      rt.contexto().run();
    });
  }
  ~Relay() {
    asio::post(rt.contexto(), [this] {
      s->cerrar();
      rt.contexto().stop();
    });
    hilo.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(s->puerto()) + "/"; }
};

// El que acepta: cuenta los bytes de los streams y hace eco de los datagramas.
struct Aceptador {
  kit::Runtime rt = std::move(kit::crear_runtime().valor());
  Endpoint ep;
  std::atomic<std::uint64_t> streams{0};
  std::thread hilo;
  explicit Aceptador(const Relay& r) : ep(std::move(Endpoint::abrir(rt.ejecutor(), ajustes(ModoRelay::propios({r.url()}), true)).valor())) {
    hilo = std::thread([this] { rt.bloquear(aceptar()); });
  }
  ~Aceptador() {
    asio::post(rt.contexto(), [this] { ep.cerrar(); });
    hilo.join();
  }
  kit::Tarea<void> aceptar() {
    for (;;) {
      auto e = co_await ep.aceptar();
      if (!e) co_return;
      auto c = e->aceptar();
      if (c) kit::lanzar(rt.ejecutor(), atender(std::move(*c)));
    }
  }
  kit::Tarea<void> atender(Conexion c) {
    if (!co_await c.handshake()) co_return;
    kit::lanzar(rt.ejecutor(), [](Conexion c) -> kit::Tarea<void> {
      for (;;) {
        auto d = co_await c.recibir_datagrama();
        if (!d) co_return;
        (void)c.enviar_datagrama(*d);
      }
    }(c));
    for (;;) {
      auto s = co_await c.aceptar_uni();
      if (!s) co_return;
      std::vector<std::uint8_t> trozo(64 * 1024);
      for (;;) {
        auto n = co_await s->leer(trozo);
        if (!n || !*n) break;
      }
      ++streams;
    }
  }
};

struct Llamador {
  kit::Runtime rt = std::move(kit::crear_runtime().valor());
  Endpoint ep;
  Llamador(ModoRelay relay, bool perforar) : ep(std::move(Endpoint::abrir(rt.ejecutor(), ajustes(std::move(relay), perforar)).valor())) {}
  void con_relay() {
    auto r = rt.bloquear(kit::con_plazo(10s, ep.esperar_relay()));
    if (!r || !*r) fallar("relay", "el endpoint no alcanzó su relay");
  }
  Conexion llamar(const Aceptador& a, std::vector<Direccion> pistas) {
    auto c = rt.bloquear(kit::con_plazo(10s, ep.conectar(a.ep.id(), std::move(pistas))));
    if (!c) fallar("llamar", "plazo");
    if (!*c) fallar("llamar", (*c).error().texto());
    return std::move(**c);
  }
  // Un stream entero y su confirmación; los segundos que tardó.
  double stream(Conexion& c, Aceptador& a, const std::vector<std::uint8_t>& datos) {
    const auto antes = a.streams.load();
    const auto t0 = Reloj::now();
    auto r = rt.bloquear([](Conexion c, const std::vector<std::uint8_t>& d) -> kit::Tarea<tavro::Hecho> {
      auto st = co_await c.abrir_uni();
      if (!st) co_return std::move(st).error();
      TAVRO_CO_COMPROBAR(co_await st->escribir_todo(d));
      TAVRO_CO_COMPROBAR(st->terminar());
      auto conf = co_await st->esperar_confirmacion();
      if (!conf) co_return std::move(conf).error();
      co_return tavro::Hecho{};
    }(c, datos));
    if (!r) fallar("stream", r.error().texto());
    while (a.streams.load() == antes) (void)rt.bloquear(kit::dormir(200us));
    return std::chrono::duration<double>(Reloj::now() - t0).count();
  }
};

void CaudalPorRelayFrenteADirecto(benchmark::State& estado) {
  const std::size_t tam = static_cast<std::size_t>(estado.range(0));
  Relay r;
  Aceptador a(r);
  Llamador directo(ModoRelay::ninguno(), false);
  Llamador por_relay(ModoRelay::propios({r.url()}), false);
  por_relay.con_relay();
  auto cd = directo.llamar(a, {Direccion(asio::ip::make_address("127.0.0.1"), a.ep.puertos().at(0))});
  auto cr = por_relay.llamar(a, {});
  if (!cr.camino() || !cr.camino()->relay) fallar("relay", "la llamada no fue por el relay");
  const std::vector<std::uint8_t> datos(tam, 0x5A);
  double t_directo = 0, t_relay = 0;
  for (auto _ : estado) {
    const auto td = directo.stream(cd, a, datos);
    const auto tr = por_relay.stream(cr, a, datos);
    t_directo += td;
    t_relay += tr;
    estado.SetIterationTime(tr);
  }
  const double mib = static_cast<double>(tam) * static_cast<double>(estado.iterations()) / (1 << 20);
  estado.counters["directo_MiB/s"] = mib / t_directo;
  estado.counters["relay_MiB/s"] = mib / t_relay;
  estado.counters["relay/directo"] = t_directo / t_relay;
  estado.SetBytesProcessed(static_cast<std::int64_t>(estado.iterations() * tam));
}
BENCHMARK(CaudalPorRelayFrenteADirecto)->Arg(32 << 20)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Desde que se llama (sin pistas, con la sesión del relay ya hecha) hasta
// que vuelve el eco del primer datagrama por el relay.
void LlamadaHastaPrimerDatagramaPorRelay(benchmark::State& estado) {
  Relay r;
  Aceptador a(r);
  Llamador l(ModoRelay::propios({r.url()}), false);
  l.con_relay();
  const std::vector<std::uint8_t> d(1000, 3);
  for (auto _ : estado) {
    const auto t0 = Reloj::now();
    auto c = l.llamar(a, {});
    auto eco = l.rt.bloquear([](Conexion c, const std::vector<std::uint8_t>& d) -> kit::Tarea<bool> {
      for (int i = 0; i < 50; ++i) {
        (void)c.enviar_datagrama(d);
        auto e = co_await kit::con_plazo(100ms, c.recibir_datagrama());
        if (e && *e) co_return true;
      }
      co_return false;
    }(c, d));
    estado.SetIterationTime(std::chrono::duration<double>(Reloj::now() - t0).count());
    if (!eco) fallar("eco", "no volvió el datagrama");
    c.cerrar(0, "");
    (void)l.rt.bloquear(kit::dormir(5ms));
  }
}
BENCHMARK(LlamadaHastaPrimerDatagramaPorRelay)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Desde que se llama por el relay hasta que la perforación deja la conexión
// en el camino directo. Cada vuelta con un endpoint nuevo: uno que ya habló
// con el otro recuerda su dirección y lo llama directo desde el principio.
void HastaElCaminoDirecto(benchmark::State& estado) {
  Relay r;
  Aceptador a(r);
  for (auto _ : estado) {
    Llamador l(ModoRelay::propios({r.url()}), true);
    l.con_relay();
    // La dirección que el relay ve por UDP llega poco después de la sesión.
    (void)l.rt.bloquear(kit::dormir(200ms));
    const auto t0 = Reloj::now();
    auto c = l.llamar(a, {});
    auto cambio = l.rt.bloquear(kit::con_plazo(10s, c.cambio_de_camino(0)));
    estado.SetIterationTime(std::chrono::duration<double>(Reloj::now() - t0).count());
    if (!cambio || cambio->cancelada() || !**cambio || (**cambio)->relay)
      fallar("perforación", "no pasó a directo");
    c.cerrar(0, "");
    (void)l.rt.bloquear(kit::dormir(5ms));
  }
}
BENCHMARK(HastaElCaminoDirecto)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
