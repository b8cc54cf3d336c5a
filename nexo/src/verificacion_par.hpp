#pragma once
// Lo que la verificación TLS de una conexión comprueba de la llave del otro y
// lo que apunta al hacerlo. La escribe el callback de OpenSSL; la conexión
// solo la lee después.

#include <optional>

#include "nexo/id.hpp"

namespace nexo::detalle {

class VerificacionPar {
 public:
  // El cliente sabe a quién llama; el servidor acepta cualquier llave Ed25519.
  void esperar(const IdEquipo& id) { esperado_ = id; }

  // La llave que presentó el otro: vale si es la esperada o si no se esperaba
  // ninguna. Una que no coincide queda apuntada.
  bool admitir(const IdEquipo& presentado) {
    if (esperado_ && *esperado_ != presentado) {
      id_no_coincide_ = true;
      return false;
    }
    return true;
  }

  // ¿Falló el handshake porque el otro no tenía la llave del id llamado?
  bool id_no_coincide() const { return id_no_coincide_; }

 private:
  std::optional<IdEquipo> esperado_;
  bool id_no_coincide_ = false;
};

}  // namespace nexo::detalle
