#pragma once
// Difusión de N entradas: cada suscriptor ve todo lo enviado desde que se
// suscribió. Al suscriptor lento que se queda atrás más de N entradas se le
// dice cuántas perdió ("retrasado") y sigue desde la más vieja que queda.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "kit/espera.hpp"

namespace kit {

namespace detalle {
template <class T>
struct EstadoDifusion {
  explicit EstadoDifusion(std::size_t c) : capacidad(c == 0 ? 1 : c) {}
  std::size_t capacidad;
  std::deque<T> entradas;
  std::uint64_t primera = 0;  // número de la entrada más vieja que queda
  std::size_t emisores = 0;
  std::size_t suscriptores = 0;
  ListaEsperas esperas;
  std::uint64_t siguiente() const { return primera + entradas.size(); }
};
}  // namespace detalle

template <class T>
struct Recibido {
  enum class Tipo { valor, retrasado, cerrada };
  Tipo tipo = Tipo::cerrada;
  std::optional<T> valor;
  std::uint64_t perdidas = 0;  // en `retrasado`
};

template <class T>
class Suscriptor {
 public:
  using Elemento = Recibido<T>;

  explicit Suscriptor(std::shared_ptr<detalle::EstadoDifusion<T>> e)
      : e_(std::move(e)), proxima_(e_->siguiente()) { ++e_->suscriptores; }
  Suscriptor(Suscriptor&& o) noexcept : e_(std::move(o.e_)), proxima_(o.proxima_) {}
  Suscriptor& operator=(Suscriptor&&) = delete;
  ~Suscriptor() { if (e_) --e_->suscriptores; }

  std::optional<Elemento> intentar() {
    if (proxima_ < e_->primera) {
      Elemento r{Elemento::Tipo::retrasado, std::nullopt, e_->primera - proxima_};
      proxima_ = e_->primera;
      return r;
    }
    if (proxima_ < e_->siguiente()) {
      Elemento r{Elemento::Tipo::valor, e_->entradas[proxima_ - e_->primera], 0};
      ++proxima_;
      return r;
    }
    if (e_->emisores == 0) return Elemento{};
    return std::nullopt;
  }

  Tarea<Cancelable<Elemento>> recibir() { return esperar_hasta(e_->esperas, [this] { return intentar(); }); }

  void apuntar(Espera* e) { e_->esperas.apuntar(e); }
  void quitar(Espera* e) { e_->esperas.quitar(e); }

 private:
  std::shared_ptr<detalle::EstadoDifusion<T>> e_;
  std::uint64_t proxima_;
};

template <class T>
class Difusor {
 public:
  explicit Difusor(std::size_t capacidad)
      : e_(std::make_shared<detalle::EstadoDifusion<T>>(capacidad)) { ++e_->emisores; }
  Difusor(const Difusor& o) : e_(o.e_) { ++e_->emisores; }
  Difusor& operator=(const Difusor&) = delete;
  ~Difusor() {
    if (--e_->emisores == 0) e_->esperas.avisar_todas();
  }

  // Devuelve cuántos suscriptores hay para verlo (0: nadie escucha, se suelta).
  std::size_t enviar(T valor) {
    if (e_->suscriptores == 0) return 0;
    e_->entradas.push_back(std::move(valor));
    if (e_->entradas.size() > e_->capacidad) {
      e_->entradas.pop_front();
      ++e_->primera;
    }
    e_->esperas.avisar_todas();
    return e_->suscriptores;
  }

  Suscriptor<T> suscribir() { return Suscriptor<T>(e_); }

 private:
  std::shared_ptr<detalle::EstadoDifusion<T>> e_;
};

}  // namespace kit
