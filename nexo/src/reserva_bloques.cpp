/*
 * Recycles byte buffers through a last-in, first-out list, allocating only when it is empty.
 */
#include "reserva_bloques.hpp"

#include <utility>

namespace nexo::detalle {

std::vector<std::uint8_t> ReservaBloques::tomar() {
  if (libres_.empty()) {
    std::vector<std::uint8_t> b;
    b.reserve(TAM_BLOQUE);
    return b;
  }
  auto b = std::move(libres_.back());
  libres_.pop_back();
  return b;
}

void ReservaBloques::devolver(std::vector<std::uint8_t> bloque) {
  // Capacity identifies a pool block, so one that grew is freed; clear() keeps the capacity.
  if (bloque.capacity() != TAM_BLOQUE || libres_.size() >= max_libres_) return;
  bloque.clear();
  libres_.push_back(std::move(bloque));
}

}  // namespace nexo::detalle
