/*
 * Hands out a fixed number of permits as movable objects that share one state with the semaphore.
 * Taking one lowers the count; destroying it raises the count and notifies the waiters, which then
 * compete for it.
 */
#pragma once
// Semáforo contador. Un permiso se devuelve solo al destruirse.

#include <cstddef>
#include <memory>
#include <optional>

#include "kit/espera.hpp"

namespace kit {

namespace detalle {
struct EstadoSemaforo {
  std::size_t libres = 0;
  ListaEsperas esperas;
};
}  // namespace detalle

class Permiso {
 public:
  explicit Permiso(std::shared_ptr<detalle::EstadoSemaforo> e) : e_(std::move(e)) {}
  Permiso(Permiso&&) noexcept = default;
  Permiso& operator=(Permiso&& o) noexcept { devolver(); e_ = std::move(o.e_); return *this; }
  ~Permiso() { devolver(); }

 private:
  void devolver() {
    if (!e_) return;
    ++e_->libres;
    e_->esperas.avisar_todas();
    e_.reset();
  }
  std::shared_ptr<detalle::EstadoSemaforo> e_;
};

class Semaforo {
 public:
  explicit Semaforo(std::size_t permisos) : e_(std::make_shared<detalle::EstadoSemaforo>()) { e_->libres = permisos; }

  std::optional<Permiso> intentar_tomar() {
    if (e_->libres == 0) return std::nullopt;
    --e_->libres;
    return Permiso(e_);
  }

  Tarea<Cancelable<Permiso>> tomar() {
    // Its own reference keeps the state alive if the semaphore is destroyed during the wait.
    auto e = e_;
    Espera espera(co_await asio::this_coro::executor);
    for (;;) {
      // The count is checked again after each wake because everyone is notified: with one permit
      // back and three waiters, at most one takes it.
      if (e->libres > 0) {
        --e->libres;
        co_return Permiso(e);
      }
      Apunte apunte(e->esperas, espera);
      if (!co_await espera.esperar()) co_return cancelada;
    }
  }

  std::size_t libres() const { return e_->libres; }

 private:
  std::shared_ptr<detalle::EstadoSemaforo> e_;
};

}  // namespace kit
