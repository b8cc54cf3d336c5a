#include "bufer_recepcion.hpp"

#include <algorithm>

#include "reserva_bloques.hpp"

namespace nexo::detalle {

void BuferRecepcion::anadir(std::span<const std::uint8_t> datos) {
  total_ += datos.size();
  while (!datos.empty()) {
    if (bloques_.empty() || bloques_.back().size() == bloques_.back().capacity()) {
      // Los bloques crecen hasta TAM_BLOQUE: un mensaje corto no se lleva 64 KiB.
      bloques_.emplace_back();
      bloques_.back().reserve(std::max(siguiente_, std::min(datos.size(), TAM_BLOQUE)));
      siguiente_ = std::min(2 * bloques_.back().capacity(), TAM_BLOQUE);
    }
    auto& b = bloques_.back();
    const auto n = std::min(b.capacity() - b.size(), datos.size());
    b.insert(b.end(), datos.begin(), datos.begin() + static_cast<std::ptrdiff_t>(n));
    datos = datos.subspan(n);
  }
}

std::optional<std::vector<std::uint8_t>> BuferRecepcion::tomar_bloque() {
  if (bloques_.empty()) return std::nullopt;
  auto b = std::move(bloques_.front());
  bloques_.pop_front();
  total_ -= b.size();
  return b;
}

std::vector<std::uint8_t> BuferRecepcion::tomar_todo() {
  if (bloques_.size() == 1) return std::move(*tomar_bloque());
  std::vector<std::uint8_t> todo;
  todo.reserve(total_);
  for (const auto& b : bloques_) todo.insert(todo.end(), b.begin(), b.end());
  vaciar();
  return todo;
}

void BuferRecepcion::vaciar() {
  bloques_.clear();
  total_ = 0;
}

}  // namespace nexo::detalle
