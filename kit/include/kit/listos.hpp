#pragma once
// La cola de listos del runtime: las tareas que una `Espera` despierta se
// reanudan todas en el mismo turno del bucle, una tras otra, sin volver a
// pasar por el motor de E/S entre medias.
//
// Por qué: Asio mira el motor (un epoll_wait sin plazo) cada vez que vuelve a
// su cola y encuentra algo más detrás. Si cada despertar fuera un manejador
// suyo, una cadena de tareas que se pasan un paquete (la tubería, el bucle,
// el enlace, la conexión) costaría una llamada al sistema por salto. Aquí el
// primer despertar programa una sola vuelta; los que salen de ella entran en
// la misma vuelta.
//
// Todo corre en el hilo del runtime. Quien viene de otro hilo hace `post` al
// ejecutor y, dentro, `atender`: lo que despierte se sirve en ese mismo turno.

#include <cstddef>
#include <memory>
#include <utility>

#include <asio/recycling_allocator.hpp>

#include "kit/asio.hpp"

namespace kit {

class Espera;

namespace detalle {

// Una espera dormida: guarda el manejador que la reanuda. La lista de vivas
// está en el servicio, que destruye las que queden al cerrar el runtime (cada
// manejador guarda el marco de su tarea, y ese marco a la espera: sin eso
// sería un ciclo que nadie suelta).
//
// Sin funciones virtuales: cada tipo concreto da una función que reanuda o
// destruye. Con UBSan, la comprobación de vptr de un tipo polimórfico que se
// ve por primera vez abre una tubería para leer la tabla; un proceso sin
// descriptores libres (el relay al límite) la daba por mala.
class Dormida {
 public:
  // Reanuda la tarea y destruye el objeto (antes de reanudar).
  void reanudar() { accion_(this, true); }
  // Lo destruye sin reanudar (el manejador, y con él la tarea, se sueltan).
  void destruir() { accion_(this, false); }

 protected:
  using Accion = void (*)(Dormida*, bool reanudar);
  explicit Dormida(Accion accion) : accion_(accion) {}
  ~Dormida() = default;
  Dormida(const Dormida&) = delete;
  Dormida& operator=(const Dormida&) = delete;

 private:
  friend class Listos;
  friend class ::kit::Espera;
  Accion accion_;
  Dormida* anterior_ = nullptr;  // lista de vivas
  Dormida* siguiente_ = nullptr;
  Dormida* siguiente_listo_ = nullptr;  // cola de listos
  Espera* espera_ = nullptr;            // la que duerme en ella, o nada si ya está lista
};

class Listos : public asio::execution_context::service {
 public:
  using key_type = Listos;
  static inline asio::execution_context::id id;

  explicit Listos(asio::execution_context& contexto) : asio::execution_context::service(contexto) {}
  Listos(const Listos&) = delete;
  Listos& operator=(const Listos&) = delete;

  void apuntar(Dormida* d);
  // A la cola de listos: se reanudará en esta vuelta o en la próxima.
  void poner(Dormida* d, const Ejecutor& ejecutor);

  // Corre `f` y luego todo lo que despierte, en este mismo turno.
  template <class F>
  void atender(F&& f, const Ejecutor& ejecutor) {
    if (atendiendo_) {
      std::forward<F>(f)();
      return;
    }
    Vuelta vuelta(*this);
    std::forward<F>(f)();
    vaciar(ejecutor);
  }

 private:
  // Reanudar una tarea no puede dejar la marca puesta, ni con una excepción.
  struct Vuelta {
    explicit Vuelta(Listos& l) : l_(l) { l_.atendiendo_ = true; }
    ~Vuelta() { l_.atendiendo_ = false; }
    Listos& l_;
  };
  void quitar_de_vivas(Dormida* d);
  void vaciar(const Ejecutor& ejecutor);
  void programar(const Ejecutor& ejecutor);
  void shutdown() override;

  Dormida* vivas_ = nullptr;
  Dormida* primero_ = nullptr;
  Dormida* ultimo_ = nullptr;
  bool atendiendo_ = false;
  bool programado_ = false;
};

Listos& listos_de(const Ejecutor& ejecutor);

// Una función en la cola de listos, con el trabajo del runtime contado
// mientras espera su turno (como un `post`). También la tarea dormida de una
// `Espera`: su función es reanudar el manejador.
template <class F>
class Llamada final : public Dormida {
 public:
  using Reserva = typename std::allocator_traits<asio::recycling_allocator<void>>::template rebind_alloc<Llamada>;

  Llamada(F f, const Ejecutor& e)
      : Dormida(&actuar), f_(std::move(f)), trabajo_(asio::prefer(e, asio::execution::outstanding_work.tracked)) {}

  static Llamada* crear(F f, const Ejecutor& e) {
    Reserva r;
    auto* p = std::allocator_traits<Reserva>::allocate(r, 1);
    return ::new (static_cast<void*>(p)) Llamada(std::move(f), e);
  }

 private:
  static void actuar(Dormida* d, bool reanudar) {
    auto* self = static_cast<Llamada*>(d);
    if (!reanudar) return self->soltar();
    F f(std::move(self->f_));
    self->soltar();
    f();
  }
  void soltar() {
    Reserva r;
    this->~Llamada();
    std::allocator_traits<Reserva>::deallocate(r, this, 1);
  }

  F f_;
  Ejecutor trabajo_;
};

}  // namespace detalle

// Como `post`, pero por la cola de listos: `f` corre en la vuelta en curso si
// la hay (tras lo que ya esperaba en ella), sin pasar antes por el motor de E/S.
template <class F>
void en_turno(const Ejecutor& ejecutor, F f) {
  auto& listos = detalle::listos_de(ejecutor);
  auto* l = detalle::Llamada<F>::crear(std::move(f), ejecutor);
  listos.apuntar(l);
  listos.poner(l, ejecutor);
}

// Desde un manejador suelto del ejecutor (el `post` de otro hilo, o una tanda
// de lecturas sin esperas en medio): corre `f` y sirve en el mismo turno las
// tareas que despierte, tras ella. Dentro de una vuelta, solo corre `f`.
template <class F>
void atender(const Ejecutor& ejecutor, F&& f) {
  detalle::listos_de(ejecutor).atender(std::forward<F>(f), ejecutor);
}

}  // namespace kit
