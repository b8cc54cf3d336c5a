#pragma once
// El reloj de pared del programa: la hora civil (la de los certificados, las
// firmas, el registro y la auditoría) y el desfase de la zona local. El
// monótono, el de las esperas y los plazos, es el del runtime (kit/reloj.hpp).
//
// Hay uno por proceso, el del sistema salvo que una prueba ponga otro
// (tavro_pruebas/reloj_de_pared.hpp), y quien guarda un reloj lo recibe como
// parámetro con ese por omisión: así la vigencia de un certificado, el cambio
// de día o la caducidad se prueban en la hora que la prueba elige.

#include <chrono>
#include <cstdint>

namespace tavro {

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

class RelojDePared {
 public:
  virtual ~RelojDePared() = default;
  // Microsegundos Unix.
  virtual std::int64_t ahora_us() const = 0;
  // Desfase de la zona local en ese instante (segundos Unix), horario de verano incluido.
  virtual int desfase_en(std::int64_t segundos_unix) const = 0;

  // Milisegundos Unix (redondeo hacia abajo).
  std::int64_t ahora_ms() const;
  HoraLocal local(std::int64_t ms_unix) const;
  HoraLocal ahora() const { return local(ahora_ms()); }
};

// El del sistema: la hora del sistema y la zona del equipo.
const RelojDePared& reloj_de_pared_del_sistema();
// El del proceso.
const RelojDePared& reloj_de_pared();
// Cambia el del proceso (nulo: vuelve el del sistema) y devuelve el que había.
// Solo lo usan las pruebas; el reloj puesto debe vivir mientras esté puesto.
const RelojDePared* poner_reloj_de_pared(const RelojDePared* reloj);

// Segundos y microsegundos Unix enteros (redondeo hacia abajo); 0 si el reloj
// es anterior a 1970.
std::uint64_t ahora_unix(const RelojDePared& reloj = reloj_de_pared());
std::uint64_t ahora_unix_us(const RelojDePared& reloj = reloj_de_pared());

// Desfase de la zona del equipo; lo da cada sistema (reloj_de_pared_linux.cpp, _win.cpp).
int desfase_local_del_sistema(std::int64_t segundos_unix);

}  // namespace tavro
