#pragma once
// Una espera que otra parte despierta. Todas las primitivas del kit se apoyan
// en ella: quien espera se apunta en la lista de la primitiva, duerme, y al
// despertar vuelve a mirar el estado. Nada se consume mientras se duerme, así
// que cancelar una espera nunca pierde un elemento.

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "kit/asio.hpp"
#include "kit/cancelable.hpp"

namespace kit {

class Espera {
 public:
  explicit Espera(const Ejecutor& ejecutor) : punto_(ejecutor, asio::steady_timer::time_point::max()) {}
  Espera(const Espera&) = delete;
  Espera& operator=(const Espera&) = delete;

  void avisar() {
    avisada_ = true;
    punto_.cancel();
  }

  // Duerme hasta `avisar`. Cancelada si la espera se abandonó desde fuera
  // (p. ej. al vencer un plazo): entonces el llamador no debe tomar nada.
  Tarea<Cancelable<void>> esperar();

 private:
  // No mide tiempo: es solo un sitio donde dormir, que `avisar` despierta
  // cancelándolo. Nunca vence, así que no pasa por el reloj del runtime.
  asio::steady_timer punto_;
  bool avisada_ = false;
};

// Lista de esperas apuntadas a una primitiva.
class ListaEsperas {
 public:
  void apuntar(Espera* e) { esperas_.push_back(e); }
  void quitar(Espera* e) { esperas_.erase(std::remove(esperas_.begin(), esperas_.end(), e), esperas_.end()); }
  // Despierta a todas: cada una vuelve a mirar el estado por su cuenta.
  void avisar_todas() {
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
