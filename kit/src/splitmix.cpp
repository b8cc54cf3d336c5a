#include "kit/splitmix.hpp"

namespace kit {

SplitMix64 SplitMix64::del_sistema() { return SplitMix64(aleatorio_del_sistema()); }

SplitMix64& generador_del_hilo() {
  thread_local SplitMix64 generador = SplitMix64::del_sistema();
  return generador;
}

}  // namespace kit
