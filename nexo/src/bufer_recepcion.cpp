/*
 * Keeps received bytes in a queue of blocks: anadir() fills the last one and opens others as
 * needed, and sacar() copies from the front and hands read blocks back to the reserve. leido_
 * marks how far the first block has been read and total_ counts the unread bytes, so both must
 * change together with the queue.
 */
#include "bufer_recepcion.hpp"

#include <algorithm>
#include <cstring>

namespace nexo::detalle {

void BuferRecepcion::anadir(std::span<const std::uint8_t> datos, ReservaBloques& reserva) {
  total_ += datos.size();
  while (!datos.empty()) {
    if (bloques_.empty() || bloques_.back().size() == bloques_.back().capacity()) {
      // Los bloques crecen hasta TAM_BLOQUE: un mensaje corto no se lleva 64 KiB.
      if (std::max(siguiente_, datos.size()) >= TAM_BLOQUE) {
        bloques_.push_back(reserva.tomar());
      } else {
        bloques_.emplace_back();
        bloques_.back().reserve(std::max(siguiente_, datos.size()));
      }
      // After a block with capacity 1024 the next one asks for at least 2048, and so on up to
      // TAM_BLOQUE.
      siguiente_ = std::min(2 * bloques_.back().capacity(), TAM_BLOQUE);
    }
    auto& b = bloques_.back();
    const auto n = std::min(b.capacity() - b.size(), datos.size());
    b.insert(b.end(), datos.begin(), datos.begin() + static_cast<std::ptrdiff_t>(n));
    datos = datos.subspan(n);
  }
}

std::size_t BuferRecepcion::sacar(std::span<std::uint8_t> destino, ReservaBloques& reserva) {
  std::size_t hecho = 0;
  while (hecho < destino.size() && !bloques_.empty()) {
    auto& b = bloques_.front();
    const auto n = std::min(b.size() - leido_, destino.size() - hecho);
    std::memcpy(destino.data() + hecho, b.data() + leido_, n);
    hecho += n;
    leido_ += n;
    if (leido_ < b.size()) break;
    // El último bloque, si aún tiene sitio, se queda para lo que llegue.
    if (bloques_.size() == 1 && b.size() < b.capacity()) break;
    reserva.devolver(std::move(b));
    bloques_.pop_front();
    leido_ = 0;
  }
  total_ -= hecho;
  return hecho;
}

std::vector<std::uint8_t> BuferRecepcion::tomar_todo(ReservaBloques& reserva) {
  std::vector<std::uint8_t> todo(total_);
  sacar(todo, reserva);
  // sacar() leaves the last block in the queue when it still has room; this returns it too.
  vaciar(reserva);
  return todo;
}

void BuferRecepcion::vaciar(ReservaBloques& reserva) {
  for (auto& b : bloques_) reserva.devolver(std::move(b));
  bloques_.clear();
  leido_ = 0;
  total_ = 0;
}

}  // namespace nexo::detalle
