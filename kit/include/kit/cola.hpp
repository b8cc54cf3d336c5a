#pragma once
// Cola acotada de varios emisores y un receptor. Se cierra cuando se va el
// último emisor (el receptor vacía lo que quede y luego ve el cierre) o cuando
// se va el receptor (los emisores ven el cierre y lo que quedaba se suelta).

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "kit/espera.hpp"

namespace kit {

enum class Envio { enviado, llena, cerrada };

namespace detalle {
template <class T>
struct EstadoCola {
  explicit EstadoCola(std::size_t c) : capacidad(c == 0 ? 1 : c) {}
  std::size_t capacidad;
  std::deque<T> elementos;
  std::size_t emisores = 0;
  bool receptor = true;
  ListaEsperas receptores;  // quien espera un elemento o el cierre
  ListaEsperas emisores_en_espera;  // quien espera hueco
  bool cerrada() const { return emisores == 0 || !receptor; }
};
}  // namespace detalle

template <class T>
class Emisor {
 public:
  Emisor() = default;
  explicit Emisor(std::shared_ptr<detalle::EstadoCola<T>> e) : e_(std::move(e)) { ++e_->emisores; }
  Emisor(const Emisor& o) : e_(o.e_) { if (e_) ++e_->emisores; }
  Emisor(Emisor&& o) noexcept : e_(std::move(o.e_)) {}
  Emisor& operator=(Emisor o) noexcept { soltar(); e_ = std::move(o.e_); return *this; }
  ~Emisor() { soltar(); }

  // Sin esperar: el elemento entra, o se suelta si la cola está llena o cerrada.
  Envio intentar_enviar(T valor) {
    if (!e_ || e_->cerrada()) return Envio::cerrada;
    if (e_->elementos.size() >= e_->capacidad) return Envio::llena;
    e_->elementos.push_back(std::move(valor));
    e_->receptores.avisar_todas();
    return Envio::enviado;
  }

  // Espera hueco. false si la cola se cerró; con cancelada o false, el
  // elemento se suelta.
  Tarea<Cancelable<bool>> enviar(T valor) {
    auto e = e_;
    if (!e) co_return false;
    Espera espera(co_await asio::this_coro::executor);
    for (;;) {
      if (e->cerrada()) co_return false;
      if (e->elementos.size() < e->capacidad) {
        e->elementos.push_back(std::move(valor));
        e->receptores.avisar_todas();
        co_return true;
      }
      Apunte apunte(e->emisores_en_espera, espera);
      if (!co_await espera.esperar()) co_return cancelada;
    }
  }

  bool cerrada() const { return !e_ || e_->cerrada(); }
  std::size_t en_cola() const { return e_ ? e_->elementos.size() : 0; }
  // Sin hueco: `intentar_enviar` soltaría el elemento.
  bool llena() const { return e_ && e_->elementos.size() >= e_->capacidad; }

 private:
  void soltar() {
    if (!e_) return;
    if (--e_->emisores == 0) e_->receptores.avisar_todas();
    e_.reset();
  }
  std::shared_ptr<detalle::EstadoCola<T>> e_;
};

template <class T>
class Receptor {
 public:
  using Elemento = std::optional<T>;  // nada: la cola se cerró y está vacía

  Receptor() = default;
  explicit Receptor(std::shared_ptr<detalle::EstadoCola<T>> e) : e_(std::move(e)) {}
  Receptor(Receptor&&) noexcept = default;
  Receptor& operator=(Receptor&& o) noexcept { soltar(); e_ = std::move(o.e_); return *this; }
  ~Receptor() { soltar(); }

  // Sin esperar: nada si no hay elemento ni cierre todavía.
  std::optional<Elemento> intentar() {
    if (!e_) return Elemento{};
    if (!e_->elementos.empty()) {
      T v = std::move(e_->elementos.front());
      e_->elementos.pop_front();
      e_->emisores_en_espera.avisar_todas();
      return Elemento{std::move(v)};
    }
    if (e_->cerrada()) return Elemento{};
    return std::nullopt;
  }

  Tarea<Cancelable<Elemento>> recibir() { return esperar_hasta(e_->receptores, [this] { return intentar(); }); }

  // Para la selección.
  void apuntar(Espera* e) { if (e_) e_->receptores.apuntar(e); }
  void quitar(Espera* e) { if (e_) e_->receptores.quitar(e); }

  // Cierra la cola sin irse: los emisores ven el cierre, lo que hay se puede leer.
  void cerrar() {
    if (!e_) return;
    e_->receptor = false;
    e_->emisores_en_espera.avisar_todas();
  }

 private:
  void soltar() {
    if (!e_) return;
    e_->receptor = false;
    e_->elementos.clear();
    e_->emisores_en_espera.avisar_todas();
    e_.reset();
  }
  std::shared_ptr<detalle::EstadoCola<T>> e_;
};

template <class T>
std::pair<Emisor<T>, Receptor<T>> cola(std::size_t capacidad) {
  auto e = std::make_shared<detalle::EstadoCola<T>>(capacidad);
  return {Emisor<T>(e), Receptor<T>(e)};
}

}  // namespace kit
