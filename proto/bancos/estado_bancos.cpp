// Codificar y decodificar un `Estado` con 10 000 certificados de miembro, con
// el códec propio y con el código que genera libprotobuf, en la misma pasada.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "esquema.pb.h"
#include "proto/documentos.hpp"

namespace {

constexpr int MIEMBROS = 10000;

// Produces repeatable filler, wrapping at 256: seed 2 gives 62, 69, 76 and so on.
proto::Bytes llenar(std::uint8_t semilla, std::size_t n) {
  proto::Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(semilla * 31 + i * 7);
  return b;
}

// The state is built on the first call and shared afterwards. Callers fetch it before their timed
// loop, so building it is not measured.
const proto::Estado& estado_propio() {
  static const proto::Estado e = [] {
    proto::Estado e;
    e.raiz = llenar(1, 32);
    const proto::Bytes id_red = llenar(2, 32);
    for (int i = 0; i < MIEMBROS; ++i) {
      proto::Miembro m;
      m.id_red = id_red;
      // The seed wraps at 256, so these bytes repeat every 256 members, while name, address and
      // serial number stay distinct.
      m.equipo = llenar(static_cast<std::uint8_t>(i), 32);
      m.nombre = "equipo-" + std::to_string(i);
      m.ipv4 = 0x0A000000u + static_cast<std::uint32_t>(i);
      // The second label cycles from 2 to 8, so it never equals the fixed 1.
      m.etiquetas = {1, static_cast<std::uint32_t>(i % 7 + 2)};
      m.emitido = 1766300000u + static_cast<std::uint64_t>(i);
      m.caduca = m.emitido + 31536000u;
      m.serie = 1766300000000000u + static_cast<std::uint64_t>(i);
      proto::Firmado f;
      f.tipo = 2;
      f.cuerpo = m.a_bytes();
      f.firmante = llenar(3, 32);
      // This is filler of the right shape, not a computed signature; the benchmarks only encode
      // and decode.
      f.firma = llenar(static_cast<std::uint8_t>(i + 5), 64);
      e.declaraciones.push_back(std::move(f));
    }
    return e;
  }();
  return e;
}

// These bytes are the input of both decoders and the size used for throughput in the four
// benchmarks, so their rates are comparable.
const std::string& bytes_estado() {
  static const std::string s = [] {
    const proto::Bytes b = estado_propio().a_bytes();
    return std::string(b.begin(), b.end());
  }();
  return s;
}

const tavro::esquema::Estado& estado_libprotobuf() {
  static const tavro::esquema::Estado e = [] {
    tavro::esquema::Estado e;
    // Parsing the bytes of the other codec gives both encoders the same content to write.
    if (!e.ParseFromString(bytes_estado())) std::abort();
    return e;
  }();
  return e;
}

void CodificarPropio(benchmark::State& estado) {
  const auto& e = estado_propio();
  for (auto _ : estado) {
    proto::Bytes b = e.a_bytes();
    // Makes the result count as used, so the compiler cannot discard the encoding being timed.
    benchmark::DoNotOptimize(b.data());
  }
  estado.SetBytesProcessed(estado.iterations() * static_cast<std::int64_t>(bytes_estado().size()));
}

void CodificarLibprotobuf(benchmark::State& estado) {
  const auto& e = estado_libprotobuf();
  for (auto _ : estado) {
    std::string s = e.SerializeAsString();
    benchmark::DoNotOptimize(s.data());
  }
  estado.SetBytesProcessed(estado.iterations() * static_cast<std::int64_t>(bytes_estado().size()));
}

void DecodificarPropio(benchmark::State& estado) {
  const std::string& s = bytes_estado();
  // A view over the shared static string, so no copy enters the measurement.
  const std::span<const std::uint8_t> datos(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  for (auto _ : estado) {
    auto r = proto::Estado::decodificar(datos);
    if (!r.ok()) estado.SkipWithError("no decodificó");
    benchmark::DoNotOptimize(r);
  }
  estado.SetBytesProcessed(estado.iterations() * static_cast<std::int64_t>(s.size()));
}

void DecodificarLibprotobuf(benchmark::State& estado) {
  const std::string& s = bytes_estado();
  for (auto _ : estado) {
    // A new message per iteration keeps memory from being reused between rounds; its construction
    // and destruction are part of the measured time.
    tavro::esquema::Estado e;
    if (!e.ParseFromString(s)) estado.SkipWithError("no decodificó");
    benchmark::DoNotOptimize(e);
  }
  estado.SetBytesProcessed(estado.iterations() * static_cast<std::int64_t>(s.size()));
}

BENCHMARK(CodificarPropio)->Unit(benchmark::kMillisecond);
BENCHMARK(CodificarLibprotobuf)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodificarPropio)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodificarLibprotobuf)->Unit(benchmark::kMillisecond);

}  // namespace

// The check also builds the shared states and bytes, so that work is done before the first
// benchmark starts. A mismatch or an unknown argument ends the program with 1 and no measurements.
int main(int argc, char** argv) {
  // Antes de medir: los dos códecs escriben los mismos bytes.
  if (estado_libprotobuf().SerializeAsString() != bytes_estado()) {
    std::fprintf(stderr, "los dos códecs no coinciden\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
