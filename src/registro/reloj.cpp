/*
 * Converts Unix milliseconds to local calendar fields by adding the zone offset and then splitting
 * days from time of day. The offset is looked up for the instant being converted, not for the
 * present.
 */
#include "registro/reloj.hpp"

namespace tavro::registro {

namespace {
// Rounds down where plain division truncates toward zero: -1 over 86400000 gives -1, not 0.
std::int64_t dividir_abajo(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

class RelojDelSistema final : public Reloj {
 public:
  std::int64_t ahora_ms() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
  int desfase_en(std::int64_t segundos_unix) const override { return desfase_local_del_sistema(segundos_unix); }
};
}  // namespace

HoraLocal desglosar(std::int64_t ms_unix, int desfase) {
  using namespace std::chrono;
  const std::int64_t ms = ms_unix + static_cast<std::int64_t>(desfase) * 1000;
  const std::int64_t dias = dividir_abajo(ms, 86'400'000);
  // Rounding the day down keeps this within 0 to 86399999 even before 1970: ms = -1 gives day -1
  // and 23:59:59.999.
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

HoraLocal Reloj::local(std::int64_t ms_unix) const { return desglosar(ms_unix, desfase_en(dividir_abajo(ms_unix, 1000))); }

const Reloj& reloj_del_sistema() {
  static const RelojDelSistema reloj;
  return reloj;
}

}  // namespace tavro::registro
