#pragma once
// La ventana de vigencia con su margen, y la hora en que se mide.

#include <cstdint>

#include "tavro/reloj_de_pared.hpp"

namespace tavro::identidad {

// Margen de reloj admitido en los dos extremos de un certificado.
inline constexpr std::uint64_t MARGEN_RELOJ = 300;

// Segundos enteros desde 1970 del reloj de pared del proceso (el que una
// prueba puede poner); 0 si el reloj es anterior.
using tavro::ahora_unix;

constexpr std::uint64_t sumar_saturado(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Un certificado está vigente en t cuando emitido ≤ t + 300 y t ≤ caduca + 300.
constexpr bool dentro_de_vigencia(std::uint64_t emitido, std::uint64_t caduca, std::uint64_t t) {
  return emitido <= sumar_saturado(t, MARGEN_RELOJ) && t <= sumar_saturado(caduca, MARGEN_RELOJ);
}

}  // namespace tavro::identidad
