// La tubería de paquetes entre el monitor y el proceso de red: paquetes por
// segundo y bytes por segundo con paquetes de 1280 y de 64 bytes, en los dos
// sentidos a la vez. Cada lado corre en su propio runtime y su propio hilo,
// como en dos procesos, sobre una tubería privada de verdad; la interfaz
// virtual del monitor es una en memoria que da paquetes sin esperar y cuenta
// los que recibe, para medir la tubería y no el dispositivo.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "canal/puentes.hpp"
#include "canal/tuberia_tun.hpp"
#include "kit/runtime.hpp"
#include "tavro_windows/tuberia.hpp"

namespace {

using namespace tavro;

// La interfaz del monitor: `total` paquetes listos desde el principio, y luego nada.
class InterfazQueDa final : public canal::DispositivoVirtual {
 public:
  InterfazQueDa(std::size_t largo, std::uint64_t total, std::atomic<std::uint64_t>& recibidos)
      : paquete_(largo, 0x45), total_(total), recibidos_(recibidos) {}
  Resultado<std::optional<std::span<const std::uint8_t>>> recibir() override {
    if (dados_ == total_) return std::optional<std::span<const std::uint8_t>>();
    ++dados_;
    return std::optional<std::span<const std::uint8_t>>(paquete_);
  }
  kit::Tarea<Hecho> esperar_paquetes() override {
    asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::hours(24));
    std::error_code ec;
    co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    co_return Hecho{};
  }
  Resultado<bool> enviar(std::span<const std::uint8_t>) override {
    recibidos_.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  kit::Tarea<Hecho> enviar_esperando(std::span<const std::uint8_t>) override { co_return Hecho{}; }

 private:
  std::vector<std::uint8_t> paquete_;
  std::uint64_t total_, dados_ = 0;
  std::atomic<std::uint64_t>& recibidos_;
};

void LosDosSentidos(benchmark::State& estado) {
  const auto largo = static_cast<std::size_t>(estado.range(0));
  const std::uint64_t por_sentido = largo <= 64 ? 2'000'000 : 400'000;
  double segundos = 0;
  for (auto _ : estado) {
    auto par = windows::crear_par_de_tuberias();
    if (!par.ok()) {
      estado.SkipWithError(par.error().texto().c_str());
      return;
    }
    std::atomic<std::uint64_t> al_monitor{0}, al_proceso{0};
    std::atomic<bool> listo{false};
    const auto inicio = std::chrono::steady_clock::now();

    std::thread monitor([&, servidor = std::move(par->servidor)]() mutable {
      auto rt = kit::crear_runtime();
      auto tuberia = canal::TuberiaAsincrona::registrar(rt->ejecutor(), std::move(servidor));
      auto interfaz = std::make_shared<InterfazQueDa>(largo, por_sentido, al_monitor);
      auto puentes = canal::PuentesDePaquetes::lanzar(rt->ejecutor(), interfaz, *tuberia);
      while (!listo.load()) rt->contexto().run_for(std::chrono::milliseconds(5));
      puentes.abortar();
      rt->contexto().poll();
    });
    std::thread proceso([&, cliente = std::move(par->cliente)]() mutable {
      auto rt = kit::crear_runtime();
      auto tun = canal::TuberiaTun::desde_handle(rt->ejecutor(), std::move(cliente));
      const std::vector<std::uint8_t> paquete(largo, 0x60);
      auto escritor = tun->escritor();
      kit::lanzar(rt->ejecutor(), [](canal::EscritorTun e, const std::vector<std::uint8_t>& p,
                                     std::uint64_t n) -> kit::Tarea<void> {
        for (std::uint64_t i = 0; i < n; ++i)
          if (!(co_await e.escribir(p)).ok()) co_return;
      }(escritor, paquete, por_sentido));
      kit::lanzar(rt->ejecutor(), [](canal::TuberiaTun& t, std::atomic<std::uint64_t>& cuenta) -> kit::Tarea<void> {
        for (;;) {
          auto p = co_await t.paquetes().recibir();
          if (p.cancelada() || !*p) co_return;
          cuenta.fetch_add(1, std::memory_order_relaxed);
        }
      }(*tun, al_proceso));
      while (!listo.load()) rt->contexto().run_for(std::chrono::milliseconds(5));
    });

    while (al_monitor.load() < por_sentido || al_proceso.load() < por_sentido)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto fin = std::chrono::steady_clock::now();
    listo.store(true);
    monitor.join();
    proceso.join();
    const double s = std::chrono::duration<double>(fin - inicio).count();
    segundos += s;
    estado.SetIterationTime(s);
  }
  const double paquetes = static_cast<double>(por_sentido) * static_cast<double>(estado.iterations());
  estado.counters["paquetes/s por sentido"] = benchmark::Counter(paquetes / segundos);
  estado.counters["bytes/s por sentido"] = benchmark::Counter(paquetes * static_cast<double>(largo) / segundos);
}

BENCHMARK(LosDosSentidos)->Arg(1280)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

