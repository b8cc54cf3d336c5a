#pragma once
// Temporizador de un disparo sobre el reloj del runtime: todo vencimiento del
// kit y de sus usuarios pasa por aquí, así que en las pruebas corre en tiempo
// virtual igual que en producción corre en el del sistema.

#include <cstdint>
#include <memory>
#include <utility>

#include "kit/asio.hpp"
#include "kit/cancelable.hpp"
#include "kit/reloj.hpp"

namespace kit {

class Temporizador {
 public:
  explicit Temporizador(const Ejecutor& ejecutor);
  Temporizador(const Temporizador&) = delete;
  Temporizador& operator=(const Temporizador&) = delete;
  // Lo que estuviera armado ya no se llama.
  ~Temporizador();

  // Llama a `al_vencer()` desde el ejecutor cuando el reloj llegue a
  // `instante`. Volver a armarlo o cancelarlo antes quita el aviso anterior:
  // ese ya no se llama, aunque su hora hubiera pasado.
  template <class F>
  void armar(Instante instante, F al_vencer) {
    const auto turno = preparar(instante);
    // Sin borrar el tipo del aviso: nexo rearma en cada vuelta del escritor.
    espera_.async_wait([m = marca_, turno, f = std::move(al_vencer)](const asio::error_code& ec) mutable {
      if (llego(*m, turno, ec)) f();
    });
  }
  void cancelar();

  // Duerme hasta `instante`. Cancelada si antes se cancela el temporizador,
  // se vuelve a armar o se abandona la espera.
  Tarea<Cancelable<void>> esperar_hasta(Instante instante);

  Reloj& reloj() const { return reloj_; }

 private:
  friend class Reloj;
  // Cada armado tiene su turno; el aviso de un turno viejo no vale. La marca
  // la comparten los avisos pendientes, que pueden llegar con el
  // temporizador ya destruido.
  struct Marca {
    std::uint64_t turno = 0;
    std::uint64_t vencido = 0;  // el turno al que el reloj despertó por vencido
  };
  std::uint64_t preparar(Instante instante);
  static bool llego(const Marca& m, std::uint64_t turno, const asio::error_code& ec) {
    return m.turno == turno && (!ec || m.vencido == turno);
  }

  Reloj& reloj_;
  asio::steady_timer espera_;
  Instante vence_{};
  std::shared_ptr<Marca> marca_;
};

}  // namespace kit
