/*
 * Keeps outgoing datagrams until the writer takes them or newer ones push them out, and incoming
 * ones until a reader takes them.
 */
#include "datagramas.hpp"

#include "limites.hpp"

namespace nexo::detalle {

void Datagramas::encolar(std::vector<std::uint8_t> datos) {
  if (salientes_.size() >= DATAGRAMAS_EN_COLA) primero_descartado();
  salientes_.push_back(std::move(datos));
}

void Datagramas::primero_enviado() {
  salientes_.pop_front();
  ++enviados_;
}

void Datagramas::primero_descartado() {
  salientes_.pop_front();
  ++descartados_;
}

void Datagramas::llegado(std::span<const std::uint8_t> datos) {
  // The datagram lost here does not touch descartados_, which counts outgoing ones; recibidos_
  // still includes it.
  if (entrantes_.size() >= DATAGRAMAS_EN_COLA) entrantes_.pop_front();
  entrantes_.emplace_back(datos.begin(), datos.end());
  ++recibidos_;
}

std::optional<std::vector<std::uint8_t>> Datagramas::tomar() {
  if (entrantes_.empty()) return std::nullopt;
  auto d = std::move(entrantes_.front());
  entrantes_.pop_front();
  return d;
}

}  // namespace nexo::detalle
