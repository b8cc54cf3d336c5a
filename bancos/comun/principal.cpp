// El arranque común de los bancos: como el programa, libsodium elige sus
// implementaciones antes de medir.
#include <benchmark/benchmark.h>

#include "tavro/sodio.hpp"

int main(int argc, char** argv) {
  if (!tavro::iniciar_sodio()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
