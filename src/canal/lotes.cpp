#include "canal/lotes.hpp"

#include "proto/varint.hpp"

namespace tavro::canal {

namespace {
// Lo que ocupa un campo de bytes de `Firmado` codificado: clave, largo y
// contenido; vacío no se escribe.
std::size_t largo_campo_bytes(std::size_t n) { return n == 0 ? 0 : 1 + proto::largo_varint(n) + n; }
}  // namespace

std::vector<std::vector<proto::Firmado>> partir_en_lotes(std::vector<proto::Firmado> declaraciones) {
  std::vector<std::vector<proto::Firmado>> lotes(1);
  std::size_t tam = 0;
  for (auto& f : declaraciones) {
    const std::size_t n = (f.tipo == 0 ? 0 : 1 + proto::largo_varint(f.tipo)) + largo_campo_bytes(f.cuerpo.size()) +
                          largo_campo_bytes(f.firmante.size()) + largo_campo_bytes(f.firma.size());
    if (tam > 0 && tam + n > MAX_BYTES_LOTE) {
      lotes.emplace_back();
      tam = 0;
    }
    lotes.back().push_back(std::move(f));
    tam += n;
  }
  if (lotes.front().empty()) lotes.erase(lotes.begin());
  return lotes;
}

}  // namespace tavro::canal
