// El estado de una red de 10 000 miembros: aplicar el lote de sus
// certificados (la verificación de firmas manda), reconstruirlo desde su
// mensaje y calcular las tablas derivadas.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "identidad/declaracion.hpp"
#include "identidad/estado.hpp"
#include "identidad/firma.hpp"
#include "tavro/sodio.hpp"

namespace {

using namespace tavro::identidad;

constexpr std::uint64_t T = 1'000'000'000;
constexpr int MIEMBROS = 10000;

struct Red {
  std::array<std::uint8_t, 32> semilla{};
  Bytes32 raiz{};
  Bytes32 id{};
  proto::Firmado documento;
  std::vector<proto::Firmado> miembros;

  Red() {
    semilla.fill(7);
    raiz = publica_de_semilla(semilla);
    id = EstadoRed::nuevo(raiz).id_red();
    proto::Red r;
    r.id_red.assign(id.begin(), id.end());
    r.version = 1;
    r.nombre = "banco";
    r.dominio = "banco.internal";
    r.ipv4_red = 0x0a000000;  // 10.0.0.0/16
    r.ipv4_prefijo = 16;
    documento = firmar_declaracion(TipoDeclaracion::documento, r.a_bytes(), semilla);
    for (int i = 0; i < MIEMBROS; ++i) {
      std::array<std::uint8_t, 32> s{};
      s.fill(3);
      s[0] = static_cast<std::uint8_t>(i);
      s[1] = static_cast<std::uint8_t>(i >> 8);
      const auto equipo = publica_de_semilla(s);
      proto::Miembro m;
      m.id_red.assign(id.begin(), id.end());
      m.equipo.assign(equipo.begin(), equipo.end());
      m.nombre = "equipo-" + std::to_string(i % 9000);  // algunos nombres repetidos
      m.ipv4 = 0x0a000000 + 1 + static_cast<std::uint32_t>(i % 9500);  // y algunas direcciones
      m.etiquetas = {1, static_cast<std::uint32_t>(2 + i % 5)};
      m.emitido = T - 1000;
      m.caduca = T + 86400 * 30;
      m.serie = static_cast<std::uint64_t>(i + 1);
      miembros.push_back(firmar_declaracion(TipoDeclaracion::miembro, m.a_bytes(), semilla));
    }
  }

  EstadoRed con_documento() const {
    auto e = EstadoRed::nuevo(raiz);
    (void)e.aplicar_declaracion(documento, T);
    return e;
  }
  EstadoRed lleno() const {
    auto e = con_documento();
    e.aplicar_lote(miembros, T);
    return e;
  }
};

const Red& red() {
  static const Red r;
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
  auto e = r.lleno();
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
  const auto mensaje = red().lleno().a_mensaje();
  for (auto _ : s) {
    auto e = EstadoRed::desde_mensaje(mensaje, T);
    benchmark::DoNotOptimize(e.ok());
  }
}
BENCHMARK(DesdeMensaje)->Unit(benchmark::kMillisecond)->Iterations(3);

void Codificar(benchmark::State& s) {
  const auto e = red().lleno();
  for (auto _ : s) benchmark::DoNotOptimize(e.codificar().size());
}
BENCHMARK(Codificar)->Unit(benchmark::kMillisecond);

void TablaIpv4(benchmark::State& s) {
  const auto e = red().lleno();
  for (auto _ : s) benchmark::DoNotOptimize(e.tabla_ipv4(T).size());
}
BENCHMARK(TablaIpv4)->Unit(benchmark::kMillisecond);

void TablaNombres(benchmark::State& s) {
  const auto e = red().lleno();
  for (auto _ : s) benchmark::DoNotOptimize(e.tabla_nombres(T).size());
}
BENCHMARK(TablaNombres)->Unit(benchmark::kMillisecond);

void RecursosVigentes(benchmark::State& s) {
  const auto e = red().lleno();
  for (auto _ : s) benchmark::DoNotOptimize(e.recursos_vigentes(T).size());
}
BENCHMARK(RecursosVigentes)->Unit(benchmark::kMillisecond);

void PrimeraIpv4Libre(benchmark::State& s) {
  const auto e = red().lleno();
  for (auto _ : s) benchmark::DoNotOptimize(e.primera_ipv4_libre(T));
}
BENCHMARK(PrimeraIpv4Libre)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Como el programa: libsodium elige sus implementaciones antes de medir.
  if (!tavro::iniciar_sodio()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
