#pragma once
// Un lote de paquetes del mismo tamaño hacia el mismo destino, que el sistema
// parte al enviarlo (GSO): una llamada al sistema en lugar de decenas. Solo el
// último paquete del lote puede ser más corto.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "limites.hpp"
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
  LoteGso() : bytes_(MAX_BYTES_LOTE + CARGA_UDP_MAXIMA) {}

  bool vacio() const { return largo_ == 0; }
  // Donde se escribe el paquete siguiente, tras los del lote: ngtcp2 lo cifra
  // ahí mismo y no hace falta copiarlo después.
  std::span<std::uint8_t> hueco() { return {bytes_.data() + largo_, CARGA_UDP_MAXIMA}; }
  // ¿Puede ir `tam` bytes hacia `destino` en este lote, o hay que vaciarlo antes?
  bool admite(const Direccion& destino, std::size_t tam) const;
  // El paquete de `tam` bytes escrito en `hueco` entra en el lote (que lo admite).
  void anadir_escrito(const Direccion& destino, std::size_t tam);
  // Tras enviar el lote: el paquete de `tam` bytes que quedó en el hueco pasa
  // a ser el primero de un lote nuevo.
  void empezar_con_escrito(const Direccion& destino, std::size_t tam);
  // Un paquete más corto que los demás lo cierra.
  bool cerrado() const { return largo_ != 0 && largo_ % segmento_ != 0; }

  const Direccion& destino() const { return destino_; }
  std::span<const std::uint8_t> bytes() const { return {bytes_.data(), largo_}; }
  std::size_t segmento() const { return segmento_; }
  void olvidar() { largo_ = 0; }

 private:
  std::vector<std::uint8_t> bytes_;  // el lote y, tras él, el hueco del siguiente
  std::size_t largo_ = 0;
  std::size_t segmento_ = 0;
  Direccion destino_;
};

}  // namespace nexo::detalle
