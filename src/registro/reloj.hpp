#pragma once
// La hora local que usan el registro y la auditoría. El reloj se inyecta para
// que los cambios de día, el tope diario y la retención se prueben sin esperar.

#include <chrono>
#include <cstdint>

namespace tavro::registro {

struct HoraLocal {
  std::chrono::year_month_day fecha;
  int hora = 0;
  int minuto = 0;
  int segundo = 0;
  int milisegundo = 0;
  int desfase = 0;  // segundos al este de UTC
};

// Desglose de un instante (milisegundos Unix) con un desfase dado.
HoraLocal desglosar(std::int64_t ms_unix, int desfase);

class Reloj {
 public:
  virtual ~Reloj() = default;
  // Milisegundos Unix del reloj del sistema.
  virtual std::int64_t ahora_ms() const = 0;
  // Desfase de la zona local en ese instante (segundos Unix), horario de verano incluido.
  virtual int desfase_en(std::int64_t segundos_unix) const = 0;

  HoraLocal local(std::int64_t ms_unix) const;
  HoraLocal ahora() const { return local(ahora_ms()); }
};

const Reloj& reloj_del_sistema();

// Desfase de la zona del equipo; lo da cada sistema (reloj_linux.cpp, reloj_win.cpp).
int desfase_local_del_sistema(std::int64_t segundos_unix);

}  // namespace tavro::registro
