#pragma once
// El reloj de pared de las pruebas: la hora la pone la prueba y el desfase es
// fijo. `RelojDeParedPuesto` lo hace el del proceso mientras vive, para lo que
// lee la hora sin recibir un reloj (la vigencia de los certificados, las
// emisiones).

#include <atomic>
#include <chrono>
#include <cstdint>

#include "tavro/reloj_de_pared.hpp"

namespace tavro::pruebas {

class RelojDeParedDePrueba final : public RelojDePared {
 public:
  explicit RelojDeParedDePrueba(int desfase = 3600) : desfase_(desfase) {}
  std::int64_t ahora_us() const override { return us_.load(); }
  int desfase_en(std::int64_t) const override { return desfase_; }

  // Pone la hora local dada (en la zona del reloj).
  void poner(int anio, unsigned mes, unsigned dia, int h = 12, int m = 0, int s = 0, int ms = 0) {
    using namespace std::chrono;
    const auto dias = sys_days{year{anio} / month{mes} / day{dia}}.time_since_epoch().count();
    poner_ms(((static_cast<std::int64_t>(dias) * 86400 + h * 3600 + m * 60 + s) - desfase_) * 1000 + ms);
  }
  void poner_ms(std::int64_t ms_unix) { us_ = ms_unix * 1000; }
  void poner_unix(std::uint64_t segundos) { us_ = static_cast<std::int64_t>(segundos) * 1'000'000; }
  void avanzar_ms(std::int64_t ms) { us_ += ms * 1000; }

 private:
  std::atomic<std::int64_t> us_{0};
  int desfase_;
};

// Pone un reloj como el del proceso y, al destruirse, devuelve el de antes.
class RelojDeParedPuesto {
 public:
  explicit RelojDeParedPuesto(const RelojDePared& reloj) : anterior_(poner_reloj_de_pared(&reloj)) {}
  RelojDeParedPuesto(const RelojDeParedPuesto&) = delete;
  RelojDeParedPuesto& operator=(const RelojDeParedPuesto&) = delete;
  ~RelojDeParedPuesto() { poner_reloj_de_pared(anterior_); }

 private:
  const RelojDePared* anterior_;
};

}  // namespace tavro::pruebas
