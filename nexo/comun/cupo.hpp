#pragma once
// Un cupo de respuestas por segundo, como un cubo de fichas: se gasta de golpe
// hasta el tope y se rellena al ritmo dado. Para lo que el endpoint contesta
// sin estado a direcciones que nadie validó.

#include <algorithm>
#include <cstdint>

namespace nexo::detalle {

class CupoPorSegundo {
 public:
  explicit CupoPorSegundo(std::uint32_t por_segundo) : por_segundo_(por_segundo), fichas_(por_segundo) {}

  // ¿Se puede contestar ahora? Gasta una ficha si la hay.
  bool tomar(std::uint64_t ahora_ns) {
    if (por_segundo_ == 0) return false;
    if (ahora_ns > ultimo_ns_) {
      const double ganadas = static_cast<double>(ahora_ns - ultimo_ns_) * por_segundo_ / 1e9;
      fichas_ = std::min<double>(por_segundo_, fichas_ + ganadas);
      ultimo_ns_ = ahora_ns;
    }
    if (fichas_ < 1) return false;
    fichas_ -= 1;
    return true;
  }

 private:
  std::uint32_t por_segundo_;
  double fichas_;
  std::uint64_t ultimo_ns_ = 0;
};

}  // namespace nexo::detalle
