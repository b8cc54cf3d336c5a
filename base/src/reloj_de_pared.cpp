/*
 * Supplies the wall clock and splits its instants into local date and time. Callers get the clock
 * installed in an atomic pointer, or the system one while that pointer is null. Divisions round
 * down, so instants before 1970 fall in the right day and second.
 */
#include "tavro/reloj_de_pared.hpp"

#include <atomic>

namespace tavro {

namespace {
// Plain division truncates towards zero; -1 by 1000 must give -1, not 0.
std::int64_t dividir_abajo(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

class RelojDelSistema final : public RelojDePared {
 public:
  std::int64_t ahora_us() const override {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  }
  int desfase_en(std::int64_t segundos_unix) const override { return desfase_local_del_sistema(segundos_unix); }
};

// Se lee desde cualquier hilo (el registro, los hilos de la plataforma).
std::atomic<const RelojDePared*> puesto{nullptr};
}  // namespace

HoraLocal desglosar(std::int64_t ms_unix, int desfase) {
  using namespace std::chrono;
  // desfase is in seconds. With it at 0, -1 ms gives day -1 and a remainder of 86,399,999, that is
  // 23:59:59.999.
  const std::int64_t ms = ms_unix + static_cast<std::int64_t>(desfase) * 1000;
  const std::int64_t dias = dividir_abajo(ms, 86'400'000);
  const std::int64_t resto = ms - dias * 86'400'000;
  HoraLocal h;
  h.fecha = year_month_day{sys_days{days{dias}}};
  h.hora = static_cast<int>(resto / 3'600'000);
  h.minuto = static_cast<int>(resto / 60'000 % 60);
  h.segundo = static_cast<int>(resto / 1000 % 60);
  h.milisegundo = static_cast<int>(resto % 1000);
  h.desfase = desfase;
  return h;
}

std::int64_t RelojDePared::ahora_ms() const { return dividir_abajo(ahora_us(), 1000); }

HoraLocal RelojDePared::local(std::int64_t ms_unix) const {
  return desglosar(ms_unix, desfase_en(dividir_abajo(ms_unix, 1000)));
}

const RelojDePared& reloj_de_pared_del_sistema() {
  static const RelojDelSistema reloj;
  return reloj;
}

const RelojDePared& reloj_de_pared() {
  const RelojDePared* r = puesto.load(std::memory_order_acquire);
  return r ? *r : reloj_de_pared_del_sistema();
}

const RelojDePared* poner_reloj_de_pared(const RelojDePared* reloj) {
  // The pointer is not owned: the clock must outlive its use. The previous value is returned so it
  // can be put back.
  return puesto.exchange(reloj, std::memory_order_acq_rel);
}

std::uint64_t ahora_unix(const RelojDePared& reloj) {
  const std::int64_t s = dividir_abajo(reloj.ahora_us(), 1'000'000);
  // Times before 1970 become 0 instead of wrapping to a huge unsigned number.
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

std::uint64_t ahora_unix_us(const RelojDePared& reloj) {
  const std::int64_t us = reloj.ahora_us();
  return us < 0 ? 0 : static_cast<std::uint64_t>(us);
}

}  // namespace tavro
