#pragma once
// Ranura de un solo uso: un valor de un lado al otro. El receptor sabe si el
// emisor se fue sin enviar; el emisor sabe si el receptor ya no espera.

#include <memory>
#include <optional>
#include <utility>

#include "kit/espera.hpp"

namespace kit {

namespace detalle {
template <class T>
struct EstadoRanura {
  std::optional<T> valor;
  bool emisor = true;
  bool receptor = true;
  ListaEsperas esperas;
};
}  // namespace detalle

template <class T>
class RanuraEmisor {
 public:
  explicit RanuraEmisor(std::shared_ptr<detalle::EstadoRanura<T>> e) : e_(std::move(e)) {}
  RanuraEmisor(RanuraEmisor&&) noexcept = default;
  RanuraEmisor& operator=(RanuraEmisor&& o) noexcept { soltar(); e_ = std::move(o.e_); return *this; }
  ~RanuraEmisor() { soltar(); }

  // Devuelve false si el receptor ya se fue (el valor se suelta) o ya se envió.
  bool enviar(T valor) {
    if (!e_ || !e_->receptor || e_->valor) return false;
    e_->valor = std::move(valor);
    e_->esperas.avisar_todas();
    soltar();
    return true;
  }
  bool receptor_ido() const { return !e_ || !e_->receptor; }

 private:
  void soltar() {
    if (!e_) return;
    e_->emisor = false;
    e_->esperas.avisar_todas();
    e_.reset();
  }
  std::shared_ptr<detalle::EstadoRanura<T>> e_;
};

template <class T>
class RanuraReceptor {
 public:
  using Elemento = std::optional<T>;  // nada: el emisor se fue sin enviar

  explicit RanuraReceptor(std::shared_ptr<detalle::EstadoRanura<T>> e) : e_(std::move(e)) {}
  RanuraReceptor(RanuraReceptor&&) noexcept = default;
  RanuraReceptor& operator=(RanuraReceptor&& o) noexcept { soltar(); e_ = std::move(o.e_); return *this; }
  ~RanuraReceptor() { soltar(); }

  std::optional<Elemento> intentar() {
    if (!e_) return Elemento{};
    if (e_->valor) {
      Elemento v = std::move(e_->valor);
      e_->valor.reset();
      soltar();
      return v;
    }
    if (!e_->emisor) return Elemento{};
    return std::nullopt;
  }

  Tarea<Cancelable<Elemento>> recibir() { return esperar_hasta(e_->esperas, [this] { return intentar(); }); }

  void apuntar(Espera* e) { if (e_) e_->esperas.apuntar(e); }
  void quitar(Espera* e) { if (e_) e_->esperas.quitar(e); }

 private:
  void soltar() {
    if (!e_) return;
    e_->receptor = false;
    e_.reset();
  }
  std::shared_ptr<detalle::EstadoRanura<T>> e_;
};

template <class T>
std::pair<RanuraEmisor<T>, RanuraReceptor<T>> ranura() {
  auto e = std::make_shared<detalle::EstadoRanura<T>>();
  return {RanuraEmisor<T>(e), RanuraReceptor<T>(e)};
}

}  // namespace kit
