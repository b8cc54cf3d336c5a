/*
 * Hands out a fixed number of connection places and takes them back. Plazas and the Plaza objects
 * it gives share one EstadoPlazas through a shared_ptr, so a Plaza can outlive its Plazas.
 * intentar_tomar raises the counts; devolver lowers them when a Plaza is destroyed or assigned
 * over.
 */
#include "api/plazas.hpp"

namespace tavro::api {

Plaza& Plaza::operator=(Plaza&& otra) noexcept {
  if (this != &otra) {
    devolver();
    e_ = std::move(otra.e_);
    cuenta_ = std::move(otra.cuenta_);
  }
  return *this;
}

void Plaza::devolver() {
  // A moved-from Plaza has a null e_, so it gives nothing back.
  if (!e_) return;
  --e_->ocupadas;
  // La cuenta sin conexiones sale del mapa: no crece con cada cuenta que llamó alguna vez.
  if (cuenta_) {
    if (const auto it = e_->de_cada_cuenta.find(*cuenta_); it != e_->de_cada_cuenta.end() && --it->second == 0)
      e_->de_cada_cuenta.erase(it);
  }
  e_.reset();
}

Plazas::Plazas(std::size_t total, std::size_t por_cuenta, std::size_t reservadas)
    : e_(std::make_shared<detalle::EstadoPlazas>()) {
  e_->total = total;
  e_->por_cuenta = por_cuenta;
  e_->reservadas = reservadas;
}

std::optional<Plaza> Plazas::intentar_tomar(const std::string& cuenta, bool administrador) {
  const std::size_t libres = e_->total - e_->ocupadas;
  if (libres == 0) return std::nullopt;
  if (administrador) {
    ++e_->ocupadas;
    return Plaza(e_, std::nullopt);
  }
  // With 16 in total, 1 reserved and 15 taken, libres is 1 and this refuses.
  if (libres <= e_->reservadas) return std::nullopt;
  const auto it = e_->de_cada_cuenta.find(cuenta);
  if ((it == e_->de_cada_cuenta.end() ? 0 : it->second) >= e_->por_cuenta) return std::nullopt;
  ++e_->de_cada_cuenta[cuenta];
  ++e_->ocupadas;
  return Plaza(e_, cuenta);
}

std::size_t Plazas::de(const std::string& cuenta) const {
  const auto it = e_->de_cada_cuenta.find(cuenta);
  return it == e_->de_cada_cuenta.end() ? 0 : it->second;
}

}  // namespace tavro::api
