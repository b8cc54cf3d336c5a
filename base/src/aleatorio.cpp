/*
 * Fills a span or a 64-bit integer with libsodium's random bytes; an empty span makes no call.
 */
#include "tavro/aleatorio.hpp"

#include <sodium.h>

namespace tavro {

void bytes_al_azar(std::span<std::uint8_t> destino) noexcept {
  if (!destino.empty()) ::randombytes_buf(destino.data(), destino.size());
}

std::uint64_t numero_al_azar() noexcept {
  std::uint64_t v = 0;
  ::randombytes_buf(&v, sizeof v);
  return v;
}

}  // namespace tavro
