#include "lote_gso.hpp"

namespace nexo::detalle {

bool LoteGso::admite(const Direccion& destino, std::size_t tam) const {
  if (bytes_.empty()) return true;
  return !cerrado() && destino == destino_ && tam <= segmento_ && bytes_.size() + tam <= MAX_BYTES_LOTE &&
         bytes_.size() / segmento_ < MAX_SEGMENTOS_LOTE;
}

void LoteGso::anadir(const Direccion& destino, std::span<const std::uint8_t> paquete) {
  if (bytes_.empty()) {
    segmento_ = paquete.size();
    destino_ = destino;
  }
  bytes_.insert(bytes_.end(), paquete.begin(), paquete.end());
}

}  // namespace nexo::detalle
