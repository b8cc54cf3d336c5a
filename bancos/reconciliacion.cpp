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
#include "comun/red_de_banco.hpp"
#include "tunel/control/conexion_modelo.hpp"
#include "tunel/control/entorno_modelo.hpp"
#include "tunel/control/plano.hpp"
#include "tunel/control/reconciliar.hpp"

namespace {

using namespace tavro;
using namespace tavro::identidad;

using tavro::bancos::T;
constexpr int MIEMBROS = 1000;
constexpr int FALTAN = 100;

const tavro::bancos::RedDeBanco& red() {
  static const tavro::bancos::RedDeBanco r(MIEMBROS);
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
  const auto completo = r.con_miembros();
  const auto incompleto = r.con_miembros(FALTAN);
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
  const auto completo = red().con_miembros();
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
