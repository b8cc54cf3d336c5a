#pragma once
// El runtime de cada proceso: un io_context de Asio que corre todas las tareas
// en el hilo que lo llama.

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "kit/asio.hpp"
#include "tavro/resultado.hpp"

namespace kit {

class Runtime {
 public:
  explicit Runtime(std::unique_ptr<asio::io_context> contexto) : contexto_(std::move(contexto)) {}
  Runtime(Runtime&&) noexcept = default;
  Runtime& operator=(Runtime&&) noexcept = default;

  asio::io_context& contexto() { return *contexto_; }
  Ejecutor ejecutor() { return contexto_->get_executor(); }

  // Corre el bucle hasta que la tarea termine y devuelve su valor. Las tareas
  // sueltas que sigan vivas quedan para la próxima llamada.
  template <class T>
  T bloquear(Tarea<T> tarea) {
    // Se guarda en un optional: el valor no tiene por qué construirse vacío.
    std::optional<T> valor;
    bloquear([](Tarea<T> t, std::optional<T>& v) -> Tarea<void> {
      T x = co_await std::move(t);
      v.emplace(std::move(x));
    }(std::move(tarea), valor));
    return std::move(*valor);
  }
  void bloquear(Tarea<void> tarea) {
    bool hecho = false;
    std::exception_ptr fallo;
    asio::co_spawn(*contexto_, std::move(tarea), [&](std::exception_ptr e) {
      fallo = e;
      hecho = true;
    });
    correr_hasta([&] { return hecho; });
    if (fallo) std::rethrow_exception(fallo);
  }

 private:
  template <class P>
  void correr_hasta(P listo) {
    contexto_->restart();
    while (!listo()) {
      if (contexto_->run_one() == 0) {
        contexto_->restart();
        if (listo()) break;
        // Nada pendiente y la tarea no terminó: no volverá a despertar.
        std::terminate();
      }
    }
  }
  std::unique_ptr<asio::io_context> contexto_;
};

// Un runtime de un solo hilo, con E/S y temporizadores.
tavro::Resultado<Runtime> crear_runtime();

}  // namespace kit
