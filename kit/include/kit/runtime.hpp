#pragma once
// El runtime de cada proceso: un io_context de Asio que corre todas las tareas
// en el hilo que lo llama, con su reloj (kit/reloj.hpp).

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "kit/asio.hpp"
#include "kit/listos.hpp"
#include "kit/reloj.hpp"
#include "tavro/resultado.hpp"

namespace kit {

class Runtime {
 public:
  // El reloj es el que el io_context ya tenga puesto (el del sistema si ninguno).
  // La cola de listos se crea aquí y no con la primera espera: un proceso
  // que se queda sin descriptores (el relay al límite) no puede crear
  // servicios polimórficos bajo UBSan, que lee su vptr con una tubería.
  explicit Runtime(std::unique_ptr<asio::io_context> contexto)
      : contexto_(std::move(contexto)), reloj_(&reloj_de(contexto_->get_executor())) {
    detalle::listos_de(contexto_->get_executor());
  }
  Runtime(Runtime&&) noexcept = default;
  Runtime& operator=(Runtime&&) noexcept = default;

  asio::io_context& contexto() { return *contexto_; }
  Ejecutor ejecutor() { return contexto_->get_executor(); }
  Reloj& reloj() { return *reloj_; }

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
      if (!reloj_->pasa_solo()) {
        // El tiempo virtual no pasa mientras haya algo listo; cuando no lo
        // hay, salta al vencimiento más próximo.
        if (contexto_->poll_one() > 0) continue;
        contexto_->restart();
        if (listo()) break;
        if (reloj_->saltar_al_proximo()) continue;
      }
      if (contexto_->run_one() == 0) {
        contexto_->restart();
        if (listo()) break;
        // Nada pendiente y la tarea no terminó: no volverá a despertar.
        std::terminate();
      }
    }
    // Asio se para solo al quedarse sin trabajo; lo que se lance después
    // debe poder correr con `poll`.
    contexto_->restart();
  }
  std::unique_ptr<asio::io_context> contexto_;
  Reloj* reloj_;
};

// Un runtime de un solo hilo, con E/S y temporizadores, sobre el reloj del sistema.
tavro::Resultado<Runtime> crear_runtime();
// Lo mismo sobre otro reloj (el virtual de las pruebas).
tavro::Resultado<Runtime> crear_runtime(std::unique_ptr<Reloj> reloj);

}  // namespace kit
