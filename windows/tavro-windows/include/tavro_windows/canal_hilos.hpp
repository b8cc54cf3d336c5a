#pragma once
// Cola sin límite entre hilos, de un emisor y un receptor. Si el emisor se
// suelta sin enviar, el receptor ve el canal cerrado: así un hilo que termina
// sin dar su resultado no deja a nadie esperando para siempre.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tavro::windows::interno {

template <class T>
struct EstadoCanal {
  std::mutex m;
  std::condition_variable cv;
  std::deque<T> cola;
  bool emisor_vivo = true;
};

template <class T>
class Emisor {
 public:
  Emisor() = default;
  explicit Emisor(std::shared_ptr<EstadoCanal<T>> e) : e_(std::move(e)) {}
  Emisor(Emisor&&) noexcept = default;
  Emisor& operator=(Emisor&& o) noexcept {
    soltar();
    e_ = std::move(o.e_);
    return *this;
  }
  ~Emisor() { soltar(); }

  void enviar(T valor) {
    if (!e_) return;
    {
      std::lock_guard g(e_->m);
      e_->cola.push_back(std::move(valor));
    }
    e_->cv.notify_all();
  }
  void soltar() {
    if (!e_) return;
    {
      std::lock_guard g(e_->m);
      e_->emisor_vivo = false;
    }
    e_->cv.notify_all();
    e_.reset();
  }
  explicit operator bool() const { return e_ != nullptr; }

 private:
  std::shared_ptr<EstadoCanal<T>> e_;
};

template <class T>
class Receptor {
 public:
  Receptor() = default;
  explicit Receptor(std::shared_ptr<EstadoCanal<T>> e) : e_(std::move(e)) {}
  // Espera un valor; nada si el canal se cerró vacío.
  // GCC 12 con -O3 ve sin iniciar el movimiento de una variante (falso positivo).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  std::optional<T> recibir() {
    if (!e_) return std::nullopt;
    std::unique_lock g(e_->m);
    e_->cv.wait(g, [&] { return !e_->cola.empty() || !e_->emisor_vivo; });
    if (e_->cola.empty()) return std::nullopt;
    T v = std::move(e_->cola.front());
    e_->cola.pop_front();
    return v;
  }
#pragma GCC diagnostic pop
  explicit operator bool() const { return e_ != nullptr; }

 private:
  std::shared_ptr<EstadoCanal<T>> e_;
};

template <class T>
std::pair<Emisor<T>, Receptor<T>> canal() {
  auto e = std::make_shared<EstadoCanal<T>>();
  return {Emisor<T>(e), Receptor<T>(e)};
}

}  // namespace tavro::windows::interno
