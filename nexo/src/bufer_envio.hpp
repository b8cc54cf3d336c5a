#pragma once
// Los bytes de un stream que la aplicación ya escribió y el otro aún no
// confirmó. ngtcp2 no los copia: los lee de aquí al enviar y al retransmitir,
// así que se guardan hasta la confirmación.

#include <ngtcp2/ngtcp2.h>

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "reserva_bloques.hpp"

namespace nexo::detalle {

// Lo que una escritura grande deja copiado por delante de lo que ngtcp2 ya
// tomó: basta para llenar la ventana de un camino rápido, y la memoria de un
// mensaje de muchos MiB no pasa de esto más lo que vuela sin confirmar.
inline constexpr std::uint64_t ADELANTO_ESCRITOR = 4 * 1024 * 1024;

class BuferEnvio {
 public:
  // Copia al final. Lo grande va a bloques de la reserva; lo pequeño, a un
  // trozo justo, para que muchos streams con pocos bytes no retengan bloques.
  void anadir(std::span<const std::uint8_t> datos, ReservaBloques& reserva);

  // Los trozos desde el desplazamiento `desde` (absoluto en el stream), como
  // mucho `vecs.size()`. Devuelve cuántos llenó; `bytes`, cuánto suman.
  std::size_t trozos_desde(std::uint64_t desde, std::span<ngtcp2_vec> vecs, std::uint64_t& bytes);

  // Suelta los trozos enteros por debajo de `hasta`, ya confirmados.
  void soltar_hasta(std::uint64_t hasta, ReservaBloques& reserva);
  void vaciar(ReservaBloques& reserva);

  std::uint64_t fin() const { return fin_; }  // desplazamiento tras el último byte

 private:
  std::deque<std::vector<std::uint8_t>> trozos_;
  std::uint64_t base_ = 0;  // desplazamiento del primer byte de `trozos_`
  std::uint64_t fin_ = 0;
  std::size_t cursor_ = 0;        // el trozo donde empezó la última búsqueda
  std::uint64_t pos_cursor_ = 0;  // y su desplazamiento
};

}  // namespace nexo::detalle
