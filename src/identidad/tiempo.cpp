/*
 * Reads the system clock as whole Unix seconds, giving 0 for a time before 1970.
 */
#include "identidad/tiempo.hpp"

#include <chrono>

namespace tavro::identidad {

std::uint64_t ahora_unix() {
  const auto d = std::chrono::system_clock::now().time_since_epoch();
  const auto s = std::chrono::floor<std::chrono::seconds>(d).count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

}  // namespace tavro::identidad
