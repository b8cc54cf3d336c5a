/*
 * Keeps one SplitMix64 per thread, seeded on that thread's first call, so no locking.
 */
#include "kit/splitmix.hpp"

#include "tavro/aleatorio.hpp"

namespace kit {

SplitMix64 SplitMix64::del_sistema() { return SplitMix64(tavro::numero_al_azar()); }

SplitMix64& generador_del_hilo() {
  thread_local SplitMix64 generador = SplitMix64::del_sistema();
  return generador;
}

}  // namespace kit
