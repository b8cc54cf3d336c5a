#pragma once
// Los handshakes entrantes en curso del endpoint, por orden de llegada: los
// intentos por aceptar y los aceptados que no han terminado. Con ellos se
// cuentan los topes (del endpoint y de cada dirección) y se elige a quién
// tirar para hacer sitio: al más viejo sin dirección validada.

#include <cstddef>
#include <memory>
#include <vector>

#include "intento_entrante.hpp"

namespace nexo::detalle {

class HandshakesEnCurso {
 public:
  // Olvida los que ya terminaron (bien o mal) y devuelve cuántos quedan.
  std::size_t podar();
  // Sin podar: los que siguen en curso ahora mismo.
  std::size_t contar() const;
  // Los de la dirección IP `ip` (sin mirar el puerto); tras `podar`.
  std::size_t de(const asio::ip::address& ip) const;

  void anotar(std::shared_ptr<IntentoEntrante> intento) { lista_.push_back(std::move(intento)); }
  void quitar(const IntentoEntrante& intento);
  void vaciar() { lista_.clear(); }

  // El más viejo sin validar, de `ip` si se da; nada si todos están validados.
  std::shared_ptr<IntentoEntrante> mas_viejo_sin_validar(const asio::ip::address* ip) const;

 private:
  static bool en_curso(const IntentoEntrante& intento);
  std::vector<std::shared_ptr<IntentoEntrante>> lista_;
};

}  // namespace nexo::detalle
