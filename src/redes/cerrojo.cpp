/*
 * Ownership of the lock handle: -1 means none, and moving leaves the source at -1 so that one
 * object releases it.
 */
#include "redes/cerrojo.hpp"

#include <utility>

namespace tavro::redes {

CerrojoDeRed::CerrojoDeRed(CerrojoDeRed&& otro) noexcept : h_(std::exchange(otro.h_, -1)) {}

CerrojoDeRed& CerrojoDeRed::operator=(CerrojoDeRed&& otro) noexcept {
  // Without this check, a self-move would release the lock.
  if (this != &otro) {
    soltar();
    h_ = std::exchange(otro.h_, -1);
  }
  return *this;
}

CerrojoDeRed::~CerrojoDeRed() { soltar(); }

Resultado<CerrojoDeRed> tomar_cerrojo(const CarpetaDeDatos& configuracion) {
  return CerrojoDeRed::tomar(configuracion.estado.parent_path());
}

}  // namespace tavro::redes
