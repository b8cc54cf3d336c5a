// El estado de una red de 10 000 miembros: aplicar el lote de sus
// certificados (la verificación de firmas manda), reconstruirlo desde su
// mensaje y calcular las tablas derivadas.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "identidad/declaracion.hpp"
#include "identidad/estado.hpp"
#include "identidad/firma.hpp"
#include "comun/red_de_banco.hpp"

namespace {

using namespace tavro::identidad;

using tavro::bancos::T;
constexpr int MIEMBROS = 10000;

// La red se firma una vez por proceso: firmar 10 000 certificados no es lo que se mide.
const tavro::bancos::RedDeBanco& red() {
  static const tavro::bancos::RedDeBanco r(MIEMBROS);
  return r;
}

void LoteDeMiembros(benchmark::State& s) {
  const auto& r = red();
  for (auto _ : s) {
    s.PauseTiming();
    auto e = r.con_documento();
    auto lote = r.miembros;
    s.ResumeTiming();
    const auto resultado = e.aplicar_lote(std::move(lote), T);
    benchmark::DoNotOptimize(resultado.aceptadas.size());
  }
  s.SetItemsProcessed(s.iterations() * MIEMBROS);
}
BENCHMARK(LoteDeMiembros)->Unit(benchmark::kMillisecond)->Iterations(3);

// El mismo lote otra vez: los hashes ya son conocidos y no se verifica firma.
void LoteYaConocido(benchmark::State& s) {
  const auto& r = red();
  auto e = r.con_miembros();
  for (auto _ : s) {
    s.PauseTiming();
    auto lote = r.miembros;
    s.ResumeTiming();
    benchmark::DoNotOptimize(e.aplicar_lote(std::move(lote), T).aceptadas.size());
  }
  s.SetItemsProcessed(s.iterations() * MIEMBROS);
}
BENCHMARK(LoteYaConocido)->Unit(benchmark::kMillisecond);

void DesdeMensaje(benchmark::State& s) {
  const auto mensaje = red().con_miembros().a_mensaje();
  for (auto _ : s) {
    auto e = EstadoRed::desde_mensaje(mensaje, T);
    benchmark::DoNotOptimize(e.ok());
  }
}
BENCHMARK(DesdeMensaje)->Unit(benchmark::kMillisecond)->Iterations(3);

void Codificar(benchmark::State& s) {
  const auto e = red().con_miembros();
  for (auto _ : s) benchmark::DoNotOptimize(e.codificar().size());
}
BENCHMARK(Codificar)->Unit(benchmark::kMillisecond);

void TablaIpv4(benchmark::State& s) {
  const auto e = red().con_miembros();
  for (auto _ : s) benchmark::DoNotOptimize(e.tabla_ipv4(T).size());
}
BENCHMARK(TablaIpv4)->Unit(benchmark::kMillisecond);

void TablaNombres(benchmark::State& s) {
  const auto e = red().con_miembros();
  for (auto _ : s) benchmark::DoNotOptimize(e.tabla_nombres(T).size());
}
BENCHMARK(TablaNombres)->Unit(benchmark::kMillisecond);

void RecursosVigentes(benchmark::State& s) {
  const auto e = red().con_miembros();
  for (auto _ : s) benchmark::DoNotOptimize(e.recursos_vigentes(T).size());
}
BENCHMARK(RecursosVigentes)->Unit(benchmark::kMillisecond);

void PrimeraIpv4Libre(benchmark::State& s) {
  const auto e = red().con_miembros();
  for (auto _ : s) benchmark::DoNotOptimize(e.primera_ipv4_libre(T));
}
BENCHMARK(PrimeraIpv4Libre)->Unit(benchmark::kMillisecond);

}  // namespace
