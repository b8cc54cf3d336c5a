#pragma once
// Una ranura de despertar: guarda a lo sumo la espera de una tarea. Apuntar
// sustituye a la anterior; despertar la saca y la avisa. Mientras la espera
// vive, su apunte la quita al irse, y la ranura nunca queda con una espera
// muerta (una tarea abandonada por un plazo no deja nada detrás).

#include "kit/espera.hpp"

namespace lindero::udp::detalle {

class RanuraEspera {
 public:
  void apuntar(kit::Espera* e) { espera_ = e; }
  void quitar(kit::Espera* e) {
    if (espera_ == e) espera_ = nullptr;
  }
  void despertar() {
    if (auto* e = espera_) {
      espera_ = nullptr;
      e->avisar();
    }
  }

 private:
  kit::Espera* espera_ = nullptr;
};

class ApunteRanura {
 public:
  ApunteRanura(RanuraEspera& r, kit::Espera& e) : r_(r), e_(e) { r_.apuntar(&e_); }
  ~ApunteRanura() { r_.quitar(&e_); }
  ApunteRanura(const ApunteRanura&) = delete;
  ApunteRanura& operator=(const ApunteRanura&) = delete;

 private:
  RanuraEspera& r_;
  kit::Espera& e_;
};

}  // namespace lindero::udp::detalle
