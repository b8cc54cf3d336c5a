#pragma once
// Lo llegado de un stream, en orden, y aún no leído. Se guarda en bloques
// que se entregan tal cual: ni se copia al crecer ni se pide memoria al
// doble de grande cada vez.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace nexo::detalle {

class BuferRecepcion {
 public:
  void anadir(std::span<const std::uint8_t> datos);
  std::size_t size() const { return total_; }
  bool empty() const { return total_ == 0; }

  // El primer bloque, aunque no esté lleno; nada si no hay bytes.
  std::optional<std::vector<std::uint8_t>> tomar_bloque();
  // Todo junto, en un solo vector de su tamaño justo.
  std::vector<std::uint8_t> tomar_todo();
  void vaciar();

 private:
  std::deque<std::vector<std::uint8_t>> bloques_;
  std::size_t total_ = 0;
  std::size_t siguiente_ = 1024;  // sitio del próximo bloque
};

}  // namespace nexo::detalle
