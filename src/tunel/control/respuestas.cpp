/*
 * Answers a peer walking this member's merkle tree, first with nodes by prefix and then with the
 * declarations behind ids. Both functions check the whole request before building anything, so a
 * bad one gets an error and never a partial answer.
 */
#include "tunel/control/respuestas.hpp"

#include <algorithm>

namespace tavro::control {

Resultado<proto::Nodos> nodos_de_ramas(std::span<const merkle::Id> hojas, const proto::Ramas& ramas) {
  if (ramas.prefijos.size() > MAX_PREFIJOS) return Error::mensaje("demasiados prefijos");
  // Each byte is one hex digit. An id has 64 of them, so stopping at 63 leaves one digit to tell
  // children apart.
  for (const auto& p : ramas.prefijos)
    if (p.size() > MAX_CIFRAS_PREFIJO || std::any_of(p.begin(), p.end(), [](std::uint8_t c) { return c > 15; }))
      return Error::mensaje("prefijo inválido");
  proto::Nodos nodos;
  nodos.nodos.reserve(ramas.prefijos.size());
  for (const auto& p : ramas.prefijos) {
    const auto tanda = merkle::rango_de_prefijo(hojas, p);
    auto& nodo = nodos.nodos.emplace_back();
    if (tanda.size() <= merkle::MAX_IDS_HOJA) {
      auto& bytes = nodo.tipo.poner<proto::TipoNodo::Hoja>();
      bytes.reserve(tanda.size() * 32);
      for (const auto& id : tanda) bytes.insert(bytes.end(), id.begin(), id.end());
    } else {
      auto& bytes = nodo.tipo.poner<proto::TipoNodo::Interno>();
      bytes.reserve(16 * 32);
      for (const auto& h : merkle::hijos(tanda, p.size())) bytes.insert(bytes.end(), h.begin(), h.end());
    }
  }
  return nodos;
}

Resultado<proto::Lote> declaraciones_pedidas(const merkle::Hojas& hojas, std::span<const std::uint8_t> huellas) {
  if (huellas.size() % 32 != 0) return Error::mensaje("huellas de largo inválido");
  if (huellas.size() > MAX_BYTES_PEDIDOS) return Error::mensaje("demasiadas huellas");
  proto::Lote lote;
  for (std::size_t i = 0; i < huellas.size(); i += 32) {
    merkle::Id id;
    std::copy_n(huellas.begin() + static_cast<std::ptrdiff_t>(i), 32, id.begin());
    // Skipped ids leave no gap, so positions in the reply need not match the request; an id asked
    // for twice is answered twice.
    if (const auto it = hojas.por_hash.find(id); it != hojas.por_hash.end()) lote.declaraciones.push_back(it->second);
  }
  return lote;
}

}  // namespace tavro::control
