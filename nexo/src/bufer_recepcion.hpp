#pragma once
// Lo llegado de un stream, en orden, y aún no leído. Se guarda en bloques:
// ni se copia al crecer ni se pide memoria al doble de grande cada vez, y los
// bloques ya leídos vuelven a la reserva.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "reserva_bloques.hpp"

namespace nexo::detalle {

class BuferRecepcion {
 public:
  void anadir(std::span<const std::uint8_t> datos, ReservaBloques& reserva);
  std::size_t size() const { return total_; }
  bool empty() const { return total_ == 0; }

  // Copia a `destino` desde el principio todo lo que quepa; devuelve cuánto.
  std::size_t sacar(std::span<std::uint8_t> destino, ReservaBloques& reserva);
  // Todo junto, en un solo vector de su tamaño justo.
  std::vector<std::uint8_t> tomar_todo(ReservaBloques& reserva);
  void vaciar(ReservaBloques& reserva);

 private:
  std::deque<std::vector<std::uint8_t>> bloques_;
  std::size_t leido_ = 0;  // lo ya sacado del primer bloque
  std::size_t total_ = 0;
  std::size_t siguiente_ = 1024;  // sitio del próximo bloque
};

}  // namespace nexo::detalle
