#pragma once
// El asa de una ejecución interactiva en curso (una invitación o una unión)
// que guarda el estado. Soltarla la cancela: la tarea deja de correr, cierra
// sus tuberías y no entrega más sucesos (el programa que se lanzó termina
// solo; el panel nunca lo mata).

#include <functional>
#include <memory>
#include <mutex>

namespace panel {

class EnlaceFlujo {
 public:
  void cancelar();
  bool cancelado() const;
  // Lo que la tarea quiere que pase al cancelarla; si ya estaba cancelada,
  // se llama en el acto.
  void al_cancelar(std::function<void()> f);

 private:
  mutable std::mutex m_;
  bool cancelado_ = false;
  std::function<void()> al_cancelar_;
};

class AsaFlujo {
 public:
  AsaFlujo() = default;
  explicit AsaFlujo(std::shared_ptr<EnlaceFlujo> e) : e_(std::move(e)) {}
  AsaFlujo(const AsaFlujo&) = delete;
  AsaFlujo& operator=(const AsaFlujo&) = delete;
  AsaFlujo(AsaFlujo&& o) noexcept = default;
  AsaFlujo& operator=(AsaFlujo&& o) noexcept {
    if (this != &o) {
      soltar();
      e_ = std::move(o.e_);
    }
    return *this;
  }
  ~AsaFlujo() { soltar(); }
  const std::shared_ptr<EnlaceFlujo>& enlace() const { return e_; }

 private:
  void soltar() {
    if (e_) e_->cancelar();
    e_.reset();
  }
  std::shared_ptr<EnlaceFlujo> e_;
};

}  // namespace panel
