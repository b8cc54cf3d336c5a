#pragma once
// El turno de los streams con algo por enviar: cada paquete es del siguiente
// al último servido, así un stream grande no deja sin sitio a los demás.

#include <cstdint>
#include <optional>
#include <set>

namespace nexo::detalle {

class TurnoStreams {
 public:
  void anadir(std::int64_t id) { pendientes_.insert(id); }
  void quitar(std::int64_t id) { pendientes_.erase(id); }
  void vaciar() { pendientes_.clear(); }
  bool vacio() const { return pendientes_.empty(); }

  // El siguiente al último servido, dando la vuelta; pasa a ser el último.
  std::optional<std::int64_t> siguiente() {
    if (pendientes_.empty()) return std::nullopt;
    auto it = pendientes_.upper_bound(ultimo_);
    if (it == pendientes_.end()) it = pendientes_.begin();
    ultimo_ = *it;
    return ultimo_;
  }

 private:
  std::set<std::int64_t> pendientes_;
  std::int64_t ultimo_ = -1;
};

}  // namespace nexo::detalle
