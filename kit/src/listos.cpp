#include "kit/listos.hpp"

#include <asio/post.hpp>

#include "kit/espera.hpp"

namespace kit::detalle {

namespace {
// Tras tantas reanudaciones seguidas la vuelta cede y sigue en la próxima:
// el motor de E/S también tiene que ver pasar el turno.
constexpr std::size_t MAX_POR_VUELTA = 256;
}  // namespace

Listos& listos_de(const Ejecutor& ejecutor) {
  return asio::use_service<Listos>(asio::query(ejecutor, asio::execution::context));
}

void Listos::apuntar(Dormida* d) {
  d->anterior_ = nullptr;
  d->siguiente_ = vivas_;
  if (vivas_) vivas_->anterior_ = d;
  vivas_ = d;
}

void Listos::quitar_de_vivas(Dormida* d) {
  if (d->anterior_) d->anterior_->siguiente_ = d->siguiente_;
  else if (vivas_ == d) vivas_ = d->siguiente_;
  if (d->siguiente_) d->siguiente_->anterior_ = d->anterior_;
  d->anterior_ = d->siguiente_ = nullptr;
}

void Listos::poner(Dormida* d, const Ejecutor& ejecutor) {
  d->siguiente_listo_ = nullptr;
  if (ultimo_) ultimo_->siguiente_listo_ = d;
  else primero_ = d;
  ultimo_ = d;
  if (!atendiendo_) programar(ejecutor);
}

void Listos::programar(const Ejecutor& ejecutor) {
  if (programado_) return;
  programado_ = true;
  asio::post(ejecutor, [this, ejecutor] {
    programado_ = false;
    if (atendiendo_) return;
    Vuelta vuelta(*this);
    vaciar(ejecutor);
  });
}

void Listos::vaciar(const Ejecutor& ejecutor) {
  for (std::size_t n = 0; primero_; ++n) {
    if (n == MAX_POR_VUELTA) return programar(ejecutor);
    Dormida* d = primero_;
    primero_ = d->siguiente_listo_;
    if (!primero_) ultimo_ = nullptr;
    d->siguiente_listo_ = nullptr;
    quitar_de_vivas(d);
    d->reanudar();
  }
}

// Al cerrar el runtime: cada manejador que quede se suelta sin reanudarlo
// (así sueltan los suyos las operaciones de Asio). Soltar uno puede
// destruir otras esperas y sus dormidas; por eso se toma de una en una.
void Listos::shutdown() {
  primero_ = ultimo_ = nullptr;
  while (vivas_) {
    Dormida* d = vivas_;
    if (d->espera_) {
      d->espera_->dormida_ = nullptr;
      d->espera_ = nullptr;
    }
    quitar_de_vivas(d);
    d->destruir();
  }
}

}  // namespace kit::detalle
