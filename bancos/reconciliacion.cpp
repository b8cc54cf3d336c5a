// La reconciliación a escala: en una red de 1000 miembros, uno al que le
// faltan 100 declaraciones las trae de otro recorriendo su árbol merkle. Se
// miden las rondas hasta igualarse, las idas y vueltas, las declaraciones que
// se movieron y los bytes, además del tiempo. Todo en un proceso: los dos
// planos de control están unidos en memoria.

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "identidad/declaracion.hpp"
#include "identidad/estado.hpp"
#include "identidad/firma.hpp"
#include "kit/runtime.hpp"
#include "tavro/sodio.hpp"
#include "tunel/control/conexion_modelo.hpp"
#include "tunel/control/entorno_modelo.hpp"
#include "tunel/control/plano.hpp"
#include "tunel/control/reconciliar.hpp"

namespace {

using namespace tavro;
using namespace tavro::identidad;

constexpr std::uint64_t T = 1'000'000'000;
constexpr int MIEMBROS = 1000;
constexpr int FALTAN = 100;

struct Red {
  std::array<std::uint8_t, 32> raiz{};
  Bytes32 id{};
  std::vector<proto::Firmado> todas;

  Red() {
    raiz.fill(7);
    const auto publica = publica_de_semilla(raiz);
    id = EstadoRed::nuevo(publica).id_red();
    proto::Red r;
    r.id_red.assign(id.begin(), id.end());
    r.version = 1;
    r.nombre = "banco";
    r.dominio = "banco.internal";
    todas.push_back(firmar_declaracion(TipoDeclaracion::documento, r.a_bytes(), raiz));
    for (int i = 0; i < MIEMBROS; ++i) {
      std::array<std::uint8_t, 32> s{};
      s.fill(3);
      s[0] = static_cast<std::uint8_t>(i);
      s[1] = static_cast<std::uint8_t>(i >> 8);
      const auto equipo = publica_de_semilla(s);
      proto::Miembro m;
      m.id_red.assign(id.begin(), id.end());
      m.equipo.assign(equipo.begin(), equipo.end());
      m.nombre = "equipo-" + std::to_string(i);
      m.emitido = T - 1000;
      m.caduca = T + 86400 * 30;
      m.serie = 1;
      todas.push_back(firmar_declaracion(TipoDeclaracion::miembro, m.a_bytes(), raiz));
    }
  }

  EstadoRed estado(std::size_t sin) const {
    auto e = EstadoRed::nuevo(publica_de_semilla(raiz));
    e.aplicar_lote({todas.begin(), todas.end() - static_cast<std::ptrdiff_t>(sin)}, T);
    return e;
  }
};

const Red& red() {
  static const Red r;
  return r;
}

std::array<std::uint8_t, 32> semilla_de(std::uint8_t n) {
  std::array<std::uint8_t, 32> s{};
  s.fill(n);
  return s;
}

void UnoAlQueLeFaltan100(benchmark::State& s) {
  auto rt = std::move(kit::crear_runtime().valor());
  const auto& r = red();
  const auto completo = r.estado(0);
  const auto incompleto = r.estado(FALTAN);
  std::size_t rondas = 0, idas = 0, movidas = 0, bytes = 0;
  for (auto _ : s) {
    s.PauseTiming();
    auto ea = std::make_shared<control::EntornoModelo>(rt.ejecutor(), incompleto, semilla_de(1), 1, T);
    auto eb = std::make_shared<control::EntornoModelo>(rt.ejecutor(), completo, semilla_de(2), 2, T);
    auto a = std::make_shared<control::PlanoControl>(ea);
    auto b = std::make_shared<control::PlanoControl>(eb);
    auto [ab, ba] = control::unir_en_memoria(a, ea->equipo(), b, eb->equipo());
    s.ResumeTiming();
    std::size_t ronda = 0;
    while (ea->hojas_merkle()->raiz() != eb->hojas_merkle()->raiz() && ronda < 10) {
      rt.bloquear(control::reconciliar(a, eb->equipo(), ab));
      ++ronda;
    }
    s.PauseTiming();
    if (ea->hojas_merkle()->raiz() != eb->hojas_merkle()->raiz()) s.SkipWithError("no convergió");
    rondas = ronda;
    idas = ab->peticiones;
    bytes = ab->bytes_enviados + ab->bytes_recibidos;
    movidas = ea->estado.miembros().size() - incompleto.miembros().size();
    s.ResumeTiming();
  }
  s.counters["rondas"] = static_cast<double>(rondas);
  s.counters["idas_y_vueltas"] = static_cast<double>(idas);
  s.counters["declaraciones"] = static_cast<double>(movidas);
  s.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(UnoAlQueLeFaltan100)->Unit(benchmark::kMillisecond);

// Dos iguales: una sola ida y vuelta con la raíz.
void DosIguales(benchmark::State& s) {
  auto rt = std::move(kit::crear_runtime().valor());
  const auto completo = red().estado(0);
  auto ea = std::make_shared<control::EntornoModelo>(rt.ejecutor(), completo, semilla_de(1), 1, T);
  auto eb = std::make_shared<control::EntornoModelo>(rt.ejecutor(), completo, semilla_de(2), 2, T);
  auto a = std::make_shared<control::PlanoControl>(ea);
  auto b = std::make_shared<control::PlanoControl>(eb);
  auto [ab, ba] = control::unir_en_memoria(a, ea->equipo(), b, eb->equipo());
  for (auto _ : s) rt.bloquear(control::reconciliar(a, eb->equipo(), ab));
  s.counters["idas_y_vueltas"] = benchmark::Counter(static_cast<double>(ab->peticiones), benchmark::Counter::kAvgIterations);
}
BENCHMARK(DosIguales)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!tavro::iniciar_sodio()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
