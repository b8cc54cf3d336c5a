/*
 * Holds a stream's bytes as a queue of chunks addressed by absolute offset: anadir appends at
 * fin_, trozos_desde lends pointers into the chunks, and soltar_hasta advances base_, ending those
 * loans.
 */
#include "bufer_envio.hpp"

#include <algorithm>

namespace nexo::detalle {

void BuferEnvio::anadir(std::span<const std::uint8_t> datos, ReservaBloques& reserva) {
  fin_ += datos.size();
  while (!datos.empty()) {
    std::size_t sitio = trozos_.empty() ? 0 : trozos_.back().capacity() - trozos_.back().size();
    if (sitio == 0) {
      if (datos.size() >= TAM_BLOQUE) {
        trozos_.push_back(reserva.tomar());
      } else {
        trozos_.emplace_back();
        trozos_.back().reserve(datos.size());
      }
      sitio = trozos_.back().capacity();
    }
    // Capped at the spare capacity, so insert never reallocates and pointers already lent stay
    // valid.
    const auto n = std::min(sitio, datos.size());
    trozos_.back().insert(trozos_.back().end(), datos.begin(), datos.begin() + static_cast<std::ptrdiff_t>(n));
    datos = datos.subspan(n);
  }
}

std::size_t BuferEnvio::trozos_desde(std::uint64_t desde, std::span<ngtcp2_vec> vecs, std::uint64_t& bytes) {
  // `desde` solo avanza: el cursor evita recorrer lo enviado sin confirmar en
  // cada paquete.
  if (desde < pos_cursor_ || cursor_ > trozos_.size()) {
    cursor_ = 0;
    pos_cursor_ = base_;
  }
  while (cursor_ < trozos_.size() && pos_cursor_ + trozos_[cursor_].size() <= desde) {
    pos_cursor_ += trozos_[cursor_].size();
    ++cursor_;
  }
  std::size_t n = 0;
  bytes = 0;
  std::uint64_t pos = pos_cursor_;
  for (std::size_t i = cursor_; i < trozos_.size() && n < vecs.size(); ++i) {
    auto& t = trozos_[i];
    // Only a chunk containing desde is cut: at pos 100 with 50 bytes, desde 120 skips 20 and lends
    // 30.
    const std::uint64_t salto = std::max(pos, desde) - pos;
    if (salto < t.size()) {
      vecs[n++] = ngtcp2_vec{t.data() + salto, t.size() - salto};
      bytes += t.size() - salto;
    }
    pos += t.size();
  }
  return n;
}

void BuferEnvio::soltar_hasta(std::uint64_t hasta, ReservaBloques& reserva) {
  // A partly confirmed chunk stays whole.
  while (!trozos_.empty() && base_ + trozos_.front().size() <= hasta) {
    base_ += trozos_.front().size();
    // Dropping the front shifts indexes by one, while pos_cursor_ is absolute and stays.
    if (cursor_ > 0) {
      --cursor_;
    } else {
      pos_cursor_ = base_;
    }
    reserva.devolver(std::move(trozos_.front()));
    trozos_.pop_front();
  }
}

void BuferEnvio::vaciar(ReservaBloques& reserva) {
  for (auto& t : trozos_) reserva.devolver(std::move(t));
  trozos_.clear();
  // Offsets continue from fin_, so later writes keep their stream position.
  base_ = fin_;
  cursor_ = 0;
  pos_cursor_ = base_;
}

}  // namespace nexo::detalle
