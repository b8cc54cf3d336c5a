#pragma once
// El reloj en segundos Unix enteros y la ventana de vigencia con su margen.

#include <cstdint>

namespace tavro::identidad {

// Margen de reloj admitido en los dos extremos de un certificado.
inline constexpr std::uint64_t MARGEN_RELOJ = 300;

// Segundos enteros desde 1970 (redondeo hacia abajo); 0 si el reloj es anterior.
std::uint64_t ahora_unix();

constexpr std::uint64_t sumar_saturado(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Un certificado está vigente en t cuando emitido ≤ t + 300 y t ≤ caduca + 300.
constexpr bool dentro_de_vigencia(std::uint64_t emitido, std::uint64_t caduca, std::uint64_t t) {
  return emitido <= sumar_saturado(t, MARGEN_RELOJ) && t <= sumar_saturado(caduca, MARGEN_RELOJ);
}

}  // namespace tavro::identidad
