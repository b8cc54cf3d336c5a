#pragma once
// Una espera que otra parte despierta. Todas las primitivas del kit se apoyan
// en ella: quien espera se apunta en la lista de la primitiva, duerme, y al
// despertar vuelve a mirar el estado. Nada se consume mientras se duerme, así
// que cancelar una espera nunca pierde un elemento.
//
// Despertar no pasa por el motor de E/S: la tarea entra en la cola de listos
// del runtime (kit/listos.hpp) y se reanuda en el mismo turno que la avisó.

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/async_result.hpp>
#include <asio/recycling_allocator.hpp>

#include "kit/asio.hpp"
#include "kit/cancelable.hpp"
#include "kit/listos.hpp"

namespace kit {

class Espera {
 public:
  explicit Espera(const Ejecutor& ejecutor) : ejecutor_(ejecutor), listos_(&detalle::listos_de(ejecutor)) {}
  Espera(const Espera&) = delete;
  Espera& operator=(const Espera&) = delete;
  // Una espera se destruye con el marco de quien duerme en ella, y ese marco
  // solo se destruye con su manejador: si aún hubiera uno, ya no la mira.
  ~Espera() {
    if (dormida_) dormida_->espera_ = nullptr;
  }

  void avisar() {
    avisada_ = true;
    despertar();
  }

  // Duerme hasta `avisar`. Cancelada si la espera se abandonó desde fuera
  // (p. ej. al vencer un plazo): entonces el llamador no debe tomar nada.
  Tarea<Cancelable<void>> esperar();

 private:
  friend class detalle::Listos;
  template <class H>
  struct Reanudar;
  struct AlCancelar {
    Espera* espera;
    void operator()(asio::cancellation_type) const { espera->despertar(); }
  };
  struct Dormir {
    Espera* espera;
    template <class H>
    void operator()(H&& h) const {
      espera->dormir(std::forward<H>(h));
    }
  };

  template <class H>
  void dormir(H h);
  // La tarea dormida pasa a la cola de listos (si la hay y no está ya).
  void despertar() {
    if (!dormida_) return;
    auto* d = std::exchange(dormida_, nullptr);
    d->espera_ = nullptr;
    listos_->poner(d, ejecutor_);
  }

  Ejecutor ejecutor_;
  detalle::Listos* listos_;
  detalle::Dormida* dormida_ = nullptr;
  bool avisada_ = false;
};

// Lo que corre al despertar: el manejador de la tarea dormida. La Llamada
// que lo guarda cuenta el trabajo del runtime mientras duerme: un bucle con
// solo tareas dormidas sigue esperando a quien las despierte, como con
// cualquier otra operación pendiente.
template <class H>
struct Espera::Reanudar {
  H h;
  void operator()() {
    // La ranura de cancelación es de toda la tarea: la siguiente operación
    // pondrá la suya.
    auto ranura = asio::get_associated_cancellation_slot(h);
    if (ranura.is_connected()) ranura.clear();
    std::move(h)();
  }
};

template <class H>
void Espera::dormir(H h) {
  auto ranura = asio::get_associated_cancellation_slot(h);
  auto* d = detalle::Llamada<Reanudar<H>>::crear(Reanudar<H>{std::move(h)}, ejecutor_);
  d->espera_ = this;
  dormida_ = d;
  listos_->apuntar(d);
  if (ranura.is_connected()) ranura.template emplace<AlCancelar>(AlCancelar{this});
}

// Lista de esperas apuntadas a una primitiva.
class ListaEsperas {
 public:
  void apuntar(Espera* e) { esperas_.push_back(e); }
  void quitar(Espera* e) { esperas_.erase(std::remove(esperas_.begin(), esperas_.end(), e), esperas_.end()); }
  // Despierta a todas: cada una vuelve a mirar el estado por su cuenta.
  void avisar_todas() {
    if (esperas_.size() == 1) return esperas_.front()->avisar();
    auto copia = esperas_;
    for (auto* e : copia) e->avisar();
  }

 private:
  std::vector<Espera*> esperas_;
};

// Apunta una espera en una lista mientras vive.
class Apunte {
 public:
  Apunte(ListaEsperas& lista, Espera& espera) : lista_(lista), espera_(espera) { lista_.apuntar(&espera_); }
  ~Apunte() { lista_.quitar(&espera_); }
  Apunte(const Apunte&) = delete;
  Apunte& operator=(const Apunte&) = delete;

 private:
  ListaEsperas& lista_;
  Espera& espera_;
};

// Espera hasta que `intentar` dé un valor (un optional con algo). Cada
// despertar solo vuelve a mirar: lo que se toma, se toma despierto y sin
// cancelar, y así nada que llegue a la vez se pierde.
template <class Intento>
auto esperar_hasta(ListaEsperas& esperas, Intento intentar)
    -> Tarea<Cancelable<typename std::invoke_result_t<Intento&>::value_type>> {
  Espera espera(co_await asio::this_coro::executor);
  for (;;) {
    if (auto r = intentar()) co_return std::move(*r);
    Apunte apunte(esperas, espera);
    if (!co_await espera.esperar()) co_return cancelada;
  }
}

}  // namespace kit
