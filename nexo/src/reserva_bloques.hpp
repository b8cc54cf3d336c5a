#pragma once
// Bloques de tamaño fijo para los datos de los streams. Los que se sueltan
// (los enviados que el otro confirmó) vuelven aquí y se usan otra vez: un
// mensaje grande no pide al sistema memoria nueva, con sus fallos de página,
// cada vez que se envía.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nexo::detalle {

// 64 KiB: unas 45 cargas de paquete, y por debajo del umbral en que malloc
// pasa a pedir cada bloque al sistema con mmap.
inline constexpr std::size_t TAM_BLOQUE = 64 * 1024;

class ReservaBloques {
 public:
  // Lo que se guarda sin usar; más allá, los bloques sueltos se liberan.
  explicit ReservaBloques(std::size_t max_libres) : max_libres_(max_libres) {}

  // Un bloque vacío con sitio para TAM_BLOQUE bytes.
  std::vector<std::uint8_t> tomar();
  // Solo vuelven los bloques de la reserva (los de otro tamaño se liberan).
  void devolver(std::vector<std::uint8_t> bloque);
  std::size_t libres() const { return libres_.size(); }

 private:
  std::size_t max_libres_;
  std::vector<std::vector<std::uint8_t>> libres_;
};

}  // namespace nexo::detalle
