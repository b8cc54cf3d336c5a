#include "telar/enlace_esquema.hpp"

namespace telar {

EnlaceEsquema::~EnlaceEsquema() {
  // El hilo del seguidor aún puede llamar al buzón y a la plataforma: se
  // para antes de que desaparezcan.
  seguidor_.reset();
}

void EnlaceEsquema::ajustar(bool quiere, Plataforma& plataforma) {
  if (!quiere) {
    seguidor_.reset();
    return;
  }
  // Una plataforma sin seguidor (nulo) se vuelve a mirar en cada vuelta:
  // el simulador recibe el suyo después de crearse.
  if (seguidor_) return;
  // Un seguimiento nuevo vuelve a entregar su primer esquema: la aplicación
  // pudo cambiar de idea mientras no lo seguía.
  entregado_.reset();
  {
    std::lock_guard g(buzon_->cerrojo);
    buzon_->nuevo.reset();
  }
  seguidor_ = plataforma.seguir_esquema([b = buzon_, &plataforma](EsquemaColor e) {
    {
      std::lock_guard g(b->cerrojo);
      b->nuevo = e;
    }
    plataforma.despertar();
  });
}

std::optional<EsquemaColor> EnlaceEsquema::recoger() {
  std::optional<EsquemaColor> e;
  {
    std::lock_guard g(buzon_->cerrojo);
    e = std::exchange(buzon_->nuevo, std::nullopt);
  }
  if (!e || e == entregado_) return std::nullopt;
  entregado_ = e;
  return e;
}

}  // namespace telar
