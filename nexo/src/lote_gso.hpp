#pragma once
// Un lote de paquetes del mismo tamaño hacia el mismo destino, que el sistema
// parte al enviarlo (GSO): una llamada al sistema en lugar de decenas. Solo el
// último paquete del lote puede ser más corto.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "nexo/socket.hpp"

namespace nexo::detalle {

// Todo el lote viaja por el núcleo como un solo datagrama UDP, que con sus
// cabeceras no puede pasar de 65 535 bytes.
inline constexpr std::size_t MAX_BYTES_LOTE = 64000;
// Linux no parte más de 64 segmentos por envío (UDP_MAX_SEGMENTS); con menos
// se queda margen y la ráfaga que sale de golpe no desborda al que recibe.
inline constexpr std::size_t MAX_SEGMENTOS_LOTE = 40;

class LoteGso {
 public:
  LoteGso() { bytes_.reserve(MAX_BYTES_LOTE); }

  bool vacio() const { return bytes_.empty(); }
  // ¿Puede ir `tam` bytes hacia `destino` en este lote, o hay que vaciarlo antes?
  bool admite(const Direccion& destino, std::size_t tam) const;
  void anadir(const Direccion& destino, std::span<const std::uint8_t> paquete);
  // Un paquete más corto que los demás lo cierra.
  bool cerrado() const { return !bytes_.empty() && bytes_.size() % segmento_ != 0; }

  const Direccion& destino() const { return destino_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::size_t segmento() const { return segmento_; }
  void olvidar() { bytes_.clear(); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t segmento_ = 0;
  Direccion destino_;
};

}  // namespace nexo::detalle
