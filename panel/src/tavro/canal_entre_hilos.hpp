#pragma once
// Un canal entre hilos: un emisor y un receptor, cada uno en el hilo que
// quiera. Quien espera en un runtime del kit duerme en una `kit::Espera` y el
// otro lado lo despierta publicando en su ejecutor; quien espera fuera de un
// runtime se bloquea en una variable de condición. Es el paso de los hilos
// "tavro-panel" y "tavro-panel-espera" a las tareas, y el de los eventos y
// las respuestas entre un flujo interactivo y el panel.
//
// Se cierra cuando se va uno de los dos lados (o el receptor lo cierra): el
// receptor vacía lo que quede y después ve el cierre.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <asio/post.hpp>

#include "kit/cancelable.hpp"
#include "kit/espera.hpp"

namespace panel {

template <class T>
class CanalEntreHilos {
  struct Lado {
    // El ejecutor de quien espera en un runtime, mientras ese lado vive.
    std::optional<kit::Ejecutor> ejecutor;
    kit::ListaEsperas esperas;  // solo se toca en el hilo de ese ejecutor
  };
  struct Estado {
    explicit Estado(std::size_t c) : capacidad(c) {}
    std::mutex m;
    std::condition_variable cv;
    std::deque<T> cola;
    std::size_t capacidad;  // 0: sin límite
    bool emisor = true;
    bool receptor = true;
    Lado lado_emisor;
    Lado lado_receptor;
    bool cerrado() const { return !emisor || !receptor; }
    bool hay_sitio() const { return capacidad == 0 || cola.size() < capacidad; }
  };

  // Con el candado tomado.
  static void despertar(const std::shared_ptr<Estado>& e, Lado Estado::*lado) {
    e->cv.notify_all();
    auto& l = (*e).*lado;
    if (!l.ejecutor) return;
    asio::post(*l.ejecutor, [w = std::weak_ptr<Estado>(e), lado] {
      if (auto s = w.lock()) ((*s).*lado).esperas.avisar_todas();
    });
  }

 public:
  class Emisor {
   public:
    Emisor() = default;
    explicit Emisor(std::shared_ptr<Estado> e) : e_(std::move(e)) {}
    Emisor(Emisor&&) noexcept = default;
    Emisor& operator=(Emisor&& o) noexcept {
      soltar();
      e_ = std::move(o.e_);
      return *this;
    }
    ~Emisor() { soltar(); }

    // Sin esperar: false si no cabe o el canal está cerrado (el valor se suelta).
    bool enviar_ya(T valor) {
      if (!e_) return false;
      std::lock_guard g(e_->m);
      if (e_->cerrado() || !e_->hay_sitio()) return false;
      e_->cola.push_back(std::move(valor));
      despertar(e_, &Estado::lado_receptor);
      return true;
    }

    // Espera sitio en el runtime que la corre. false si el canal se cerró;
    // cancelada si quien esperaba la abandonó.
    kit::Tarea<kit::Cancelable<bool>> enviar(T valor) {
      auto e = e_;
      if (!e) co_return false;
      const auto ejecutor = co_await asio::this_coro::executor;
      kit::Espera espera(ejecutor);
      for (;;) {
        {
          std::lock_guard g(e->m);
          if (e->cerrado()) co_return false;
          if (e->hay_sitio()) {
            e->cola.push_back(std::move(valor));
            despertar(e, &Estado::lado_receptor);
            co_return true;
          }
          e->lado_emisor.ejecutor = ejecutor;
        }
        kit::Apunte apunte(e->lado_emisor.esperas, espera);
        const kit::Cancelable<void> despierto = co_await espera.esperar();
        if (despierto.cancelada()) co_return kit::cancelada;
      }
    }

    bool cerrado() const {
      if (!e_) return true;
      std::lock_guard g(e_->m);
      return e_->cerrado();
    }
    explicit operator bool() const { return e_ != nullptr; }

    void soltar() {
      if (!e_) return;
      {
        std::lock_guard g(e_->m);
        e_->emisor = false;
        e_->lado_emisor.ejecutor.reset();
        despertar(e_, &Estado::lado_receptor);
      }
      e_.reset();
    }

   private:
    std::shared_ptr<Estado> e_;
  };

  class Receptor {
   public:
    Receptor() = default;
    explicit Receptor(std::shared_ptr<Estado> e) : e_(std::move(e)) {}
    Receptor(Receptor&&) noexcept = default;
    Receptor& operator=(Receptor&& o) noexcept {
      soltar();
      e_ = std::move(o.e_);
      return *this;
    }
    ~Receptor() { soltar(); }

    // Sin esperar: nada si todavía no hay nada; un opcional vacío si el
    // canal se cerró y está vacío.
    std::optional<std::optional<T>> intentar() {
      if (!e_) return std::optional<T>{};
      std::lock_guard g(e_->m);
      return tomar();
    }

    // Como `intentar`, pero sin tomar: una copia de lo primero que haya.
    std::optional<std::optional<T>> mirar() const {
      if (!e_) return std::optional<T>{};
      std::lock_guard g(e_->m);
      if (!e_->cola.empty()) return std::optional<T>(e_->cola.front());
      if (!e_->emisor) return std::optional<T>{};
      return std::nullopt;
    }

    // Para esperar junto a otras fuentes del kit (kit::elegir): el ejecutor
    // se fija antes de mirar, y así ningún aviso del otro hilo se pierde
    // entre el primer vistazo y el apunte.
    void fijar_ejecutor(const kit::Ejecutor& ejecutor) {
      if (!e_) return;
      std::lock_guard g(e_->m);
      e_->lado_receptor.ejecutor = ejecutor;
    }
    void apuntar(kit::Espera* espera) {
      if (e_) e_->lado_receptor.esperas.apuntar(espera);
    }
    void quitar(kit::Espera* espera) {
      if (e_) e_->lado_receptor.esperas.quitar(espera);
    }

    // Bloquea el hilo que llama: el valor, o nada si el canal se cerró vacío.
    std::optional<T> recibir() {
      if (!e_) return std::nullopt;
      std::unique_lock g(e_->m);
      e_->cv.wait(g, [&] { return !e_->cola.empty() || !e_->emisor; });
      return *tomar();
    }

    // Espera en el runtime que la corre.
    kit::Tarea<kit::Cancelable<std::optional<T>>> recibir_async() {
      auto e = e_;
      if (!e) co_return std::optional<T>{};
      const auto ejecutor = co_await asio::this_coro::executor;
      kit::Espera espera(ejecutor);
      for (;;) {
        {
          std::lock_guard g(e->m);
          if (auto r = tomar()) co_return std::move(*r);
          e->lado_receptor.ejecutor = ejecutor;
        }
        kit::Apunte apunte(e->lado_receptor.esperas, espera);
        const kit::Cancelable<void> despierto = co_await espera.esperar();
        if (despierto.cancelada()) co_return kit::cancelada;
      }
    }

    // Cierra sin irse: el emisor ve el cierre; lo que hay se puede leer.
    void cerrar() {
      if (!e_) return;
      std::lock_guard g(e_->m);
      e_->receptor = false;
      despertar(e_, &Estado::lado_emisor);
    }
    explicit operator bool() const { return e_ != nullptr; }

    void soltar() {
      if (!e_) return;
      {
        std::lock_guard g(e_->m);
        e_->receptor = false;
        e_->cola.clear();
        e_->lado_receptor.ejecutor.reset();
        despertar(e_, &Estado::lado_emisor);
      }
      e_.reset();
    }

   private:
    // Con el candado tomado.
    std::optional<std::optional<T>> tomar() {
      if (!e_->cola.empty()) {
        // Construido en su sitio: con una copia intermedia, GCC 12 para
        // MinGW con -O3 ve campos del valor movido «quizá sin iniciar».
        std::optional<std::optional<T>> v(std::in_place, std::in_place, std::move(e_->cola.front()));
        e_->cola.pop_front();
        despertar(e_, &Estado::lado_emisor);
        return v;
      }
      if (!e_->emisor) return std::optional<T>{};
      return std::nullopt;
    }
    std::shared_ptr<Estado> e_;
  };

  // `capacidad` 0: sin límite.
  static std::pair<Emisor, Receptor> crear(std::size_t capacidad) {
    auto e = std::make_shared<Estado>(capacidad);
    return {Emisor(e), Receptor(e)};
  }
};

}  // namespace panel
