#include "lote_gso.hpp"

#include <cstring>

namespace nexo::detalle {

bool LoteGso::admite(const Direccion& destino, std::size_t tam) const {
  if (largo_ == 0) return true;
  return !cerrado() && destino == destino_ && tam <= segmento_ && largo_ + tam <= MAX_BYTES_LOTE &&
         largo_ / segmento_ < MAX_SEGMENTOS_LOTE;
}

void LoteGso::anadir_escrito(const Direccion& destino, std::size_t tam) {
  if (largo_ == 0) {
    segmento_ = tam;
    destino_ = destino;
  }
  largo_ += tam;
}

void LoteGso::empezar_con_escrito(const Direccion& destino, std::size_t tam) {
  // El hueco está justo tras el lote que se envió: solo se mueve al principio.
  std::memmove(bytes_.data(), bytes_.data() + largo_, tam);
  largo_ = 0;
  anadir_escrito(destino, tam);
}

}  // namespace nexo::detalle
