#pragma once
// Conversiones de flotante a entero del renderizador: truncan hacia cero y
// saturan; un NaN da 0 y, para destinos sin signo, también los negativos.

#include <cmath>
#include <cstdint>
#include <limits>

namespace pincel {

inline std::uint32_t a_u32(float v) {
  if (!(v > 0)) return 0;  // negativos y NaN
  if (v >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

inline std::int32_t a_i32(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

inline std::int32_t a_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Redondeo al entero más cercano, las mitades lejos del cero, saturado.
inline std::int32_t redondear_i32(float v) { return a_i32(std::round(v)); }

// c × a / 255 redondeado al más cercano, exacto en enteros.
inline std::uint8_t premultiplicar(std::uint32_t c, std::uint32_t a) {
  std::uint32_t p = c * a + 128;
  return static_cast<std::uint8_t>((p + (p >> 8)) >> 8);
}

}  // namespace pincel
