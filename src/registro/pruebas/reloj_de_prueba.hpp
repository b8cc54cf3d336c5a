#pragma once
// Reloj de las pruebas: la hora la pone la prueba y el desfase es fijo.

#include <atomic>
#include <chrono>
#include <cstdint>

#include "registro/reloj.hpp"

namespace tavro::registro::pruebas {

class RelojDePrueba final : public Reloj {
 public:
  explicit RelojDePrueba(int desfase = 3600) : desfase_(desfase) {}
  std::int64_t ahora_ms() const override { return ms_.load(); }
  int desfase_en(std::int64_t) const override { return desfase_; }

  // Pone la hora local dada (en la zona del reloj).
  void poner(int anio, unsigned mes, unsigned dia, int h = 12, int m = 0, int s = 0, int ms = 0) {
    using namespace std::chrono;
    const auto dias = sys_days{year{anio} / month{mes} / day{dia}}.time_since_epoch().count();
    ms_ = ((static_cast<std::int64_t>(dias) * 86400 + h * 3600 + m * 60 + s) - desfase_) * 1000 + ms;
  }
  void avanzar_ms(std::int64_t ms) { ms_ += ms; }

 private:
  std::atomic<std::int64_t> ms_{0};
  int desfase_;
};

}  // namespace tavro::registro::pruebas
