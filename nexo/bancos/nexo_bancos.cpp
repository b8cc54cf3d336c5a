// Bancos de nexo en loopback: caudal de un stream, datagramas de 1280 bytes
// por segundo y tiempo de montar una conexión con el handshake híbrido.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include "kit/plazo.hpp"
#include "kit/runtime.hpp"
#include "nexo/endpoint.hpp"
#include "nexo/grupos.hpp"
#include "tavro/aleatorio.hpp"

namespace {

using namespace std::chrono_literals;
using namespace nexo;

tavro::Secreto semilla() {
  tavro::Secreto s(32);
  tavro::bytes_al_azar(s.bytes());
  return s;
}

Ajustes ajustes() {
  Ajustes a;
  a.semilla = semilla();
  a.alpn = "tavro/banco/1";
  a.relay = ModoRelay::ninguno();
  return a;
}

Direccion en_loopback(const Endpoint& e) { return Direccion(asio::ip::make_address("127.0.0.1"), e.puertos().at(0)); }

[[noreturn]] void abortar(const char* que, const tavro::Error& e) {
  std::fprintf(stderr, "%s: %s\n", que, e.texto().c_str());
  std::abort();
}

// El servidor corre en su propio hilo con su propio runtime, como otro
// proceso: así el banco mide el transporte y no dos extremos que se turnan.
struct Servidor {
  kit::Runtime rt = std::move(kit::crear_runtime().valor());
  Endpoint ep = std::move(Endpoint::abrir(rt.ejecutor(), ajustes()).valor());
  std::atomic<std::uint64_t> streams{0}, datagramas{0}, conexiones{0};
  std::thread hilo;

  Servidor() {
    hilo = std::thread([this] { rt.bloquear(aceptar()); });
  }
  ~Servidor() {
    asio::post(rt.contexto(), [this] { ep.cerrar(); });
    hilo.join();
  }

  kit::Tarea<void> aceptar() {
    for (;;) {
      auto e = co_await ep.aceptar();
      if (!e) co_return;
      auto c = e->aceptar();
      if (!c) continue;
      kit::lanzar(rt.ejecutor(), atender(std::move(*c)));
    }
  }
  kit::Tarea<void> atender(Conexion c) {
    if (!co_await c.handshake()) co_return;
    ++conexiones;
    kit::lanzar(rt.ejecutor(), [](Conexion c, std::atomic<std::uint64_t>& n) -> kit::Tarea<void> {
      for (;;) {
        auto d = co_await c.recibir_datagrama();
        if (!d) co_return;
        ++n;
      }
    }(c, datagramas));
    for (;;) {
      auto s = co_await c.aceptar_uni();
      if (!s) co_return;
      // Como el cliente de ngtcp2 con que se compara: se lee a trozos y se tira.
      std::vector<std::uint8_t> trozo(64 * 1024);
      for (;;) {
        auto n = co_await s->leer(trozo);
        if (!n) co_return;
        if (!*n) break;
      }
      ++streams;
    }
  }
};

struct Cliente {
  kit::Runtime rt = std::move(kit::crear_runtime().valor());
  Endpoint ep = std::move(Endpoint::abrir(rt.ejecutor(), ajustes()).valor());

  Conexion conectar(const Servidor& s) {
    std::vector<Direccion> pistas{en_loopback(s.ep)};
    auto c = rt.bloquear(ep.conectar(s.ep.id(), pistas));
    if (!c) abortar("conectar", c.error());
    return std::move(*c);
  }
  // Hace girar el bucle propio hasta que `listo` se cumpla.
  template <class P>
  void esperar(P listo) {
    while (!listo()) (void)rt.bloquear(kit::dormir(200us));
  }
};

void Caudal(benchmark::State& estado) {
  const std::size_t tam = static_cast<std::size_t>(estado.range(0));
  Servidor s;
  Cliente cl;
  auto c = cl.conectar(s);
  const std::vector<std::uint8_t> datos(tam, 0x5A);
  for (auto _ : estado) {
    const auto antes = s.streams.load();
    auto r = cl.rt.bloquear([](Conexion c, const std::vector<std::uint8_t>& d) -> kit::Tarea<tavro::Hecho> {
      auto st = co_await c.abrir_uni();
      if (!st) co_return std::move(st).error();
      TAVRO_CO_COMPROBAR(co_await st->escribir_todo(d));
      TAVRO_CO_COMPROBAR(st->terminar());
      auto conf = co_await st->esperar_confirmacion();
      if (!conf) co_return std::move(conf).error();
      co_return tavro::Hecho{};
    }(c, datos));
    if (!r) abortar("caudal", r.error());
    cl.esperar([&] { return s.streams.load() > antes; });
  }
  estado.SetBytesProcessed(static_cast<std::int64_t>(estado.iterations() * tam));
}
BENCHMARK(Caudal)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void Datagramas1280(benchmark::State& estado) {
  Servidor s;
  Cliente cl;
  auto c = cl.conectar(s);
  // El descubrimiento del MTU del camino tiene que dejar pasar 1280 bytes.
  for (int i = 0; i < 400 && c.datagrama_max().value_or(0) < 1280; ++i) (void)cl.rt.bloquear(kit::dormir(5ms));
  if (c.datagrama_max().value_or(0) < 1280) abortar("datagramas", tavro::Error::mensaje("el MTU no llegó a 1280"));
  const std::vector<std::uint8_t> paquete(1280, 0x45);
  constexpr int POR_VUELTA = 20000;
  std::uint64_t enviados = 0;
  const auto recibidos_antes = s.datagramas.load();
  for (auto _ : estado) {
    // Ráfagas de 32 (como llegan del túnel) con 100 µs de bucle entre ellas
    // para que el ritmo y la ventana del transporte actúen: se ofrecen hasta
    // 320 000 por segundo y se cuentan los que llegan. El bucle gira sin
    // dormir: dormido, Asio despierta en pasos de milisegundo o cuando llega
    // algo, y la vuelta duraría eso y no 100 µs.
    for (int i = 0; i < POR_VUELTA; i += 32) {
      const auto limite = cl.rt.reloj().ahora() + std::chrono::microseconds(100);
      for (int j = 0; j < 32; ++j) (void)c.enviar_datagrama(paquete);
      enviados += 32;
      cl.rt.contexto().restart();
      while (cl.rt.reloj().ahora() < limite) cl.rt.contexto().poll();
    }
    (void)cl.rt.bloquear(kit::dormir(2ms));
  }
  const auto recibidos = s.datagramas.load() - recibidos_antes;
  // Los que el emisor tiró de su cola por no dar abasto (el resto de los que
  // faltan se perdió por el camino o en la cola del que recibe).
  estado.counters["tirados_al_enviar"] = static_cast<double>(c.estadisticas().perdidos);
  estado.counters["recibidos/s"] = benchmark::Counter(static_cast<double>(recibidos), benchmark::Counter::kIsRate);
  estado.counters["entregados"] = static_cast<double>(recibidos) / static_cast<double>(enviados ? enviados : 1);
  estado.SetBytesProcessed(static_cast<std::int64_t>(recibidos * 1280));
}
BENCHMARK(Datagramas1280)->Unit(benchmark::kMillisecond)->UseRealTime();

void MontarConexion(benchmark::State& estado) {
  Servidor s;
  Cliente cl;
  std::vector<Direccion> pistas{en_loopback(s.ep)};
  for (auto _ : estado) {
    auto c = cl.rt.bloquear(cl.ep.conectar(s.ep.id(), pistas));
    if (!c) abortar("conectar", c.error());
    if (c->grupo() != GRUPO_X25519MLKEM768) abortar("grupo", tavro::Error::mensaje("sin grupo híbrido"));
    estado.PauseTiming();
    c->cerrar(0, "");
    cl.rt.contexto().poll();
    estado.ResumeTiming();
  }
}
BENCHMARK(MontarConexion)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
