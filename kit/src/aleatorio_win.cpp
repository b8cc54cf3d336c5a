#include <windows.h>
#include <bcrypt.h>

#include <cstdint>
#include <cstdlib>

#include "kit/splitmix.hpp"

namespace kit {

std::uint64_t aleatorio_del_sistema() {
  std::uint64_t v = 0;
  if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&v), sizeof v, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
    std::abort();  // sin generador del sistema no hay nada seguro que hacer
  return v;
}

}  // namespace kit
