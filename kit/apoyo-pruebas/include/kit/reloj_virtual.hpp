#pragma once
// El reloj virtual de las pruebas (solo lo enlazan ellas). Empieza en
// `INICIO` y no avanza mientras el runtime tenga algo listo que correr;
// cuando no lo tiene, salta al vencimiento más próximo y despierta a todos los
// que vencen en él. Una prueba deja pasar el tiempo durmiendo
// (`rt.bloquear(kit::dormir(5s))`), y lo que vence por el camino ocurre en
// orden y a su hora virtual, sin gastar ese tiempo de verdad.
//
// Vale mientras todo lo que haya de pasar lo haga el propio runtime, o la E/S
// que el sistema entrega en el acto (UDP por loopback, en el mismo proceso).
// Quien espere a otro hilo o a otro proceso vería saltar el tiempo entretanto.
// Y un bucle que gira sin esperar a nada no deja pasar el tiempo virtual.

#include <atomic>
#include <map>

#include "kit/reloj.hpp"
#include "kit/runtime.hpp"
#include "kit/temporizador.hpp"

namespace kit {

class RelojVirtual final : public Reloj {
 public:
  // Lejos del cero: restar un plazo a la hora nunca da un instante negativo.
  static constexpr Instante INICIO = Instante(std::chrono::hours(1));

  Instante ahora() const override { return ahora_.load(); }

  // Adelanta el reloj y despierta lo que venza por el camino. Para quien lo
  // usa sin runtime (una cuenta que mira la hora desde otros hilos) o entre
  // dos `bloquear`; nunca mientras un runtime lo esté moviendo.
  void avanzar(Duracion d);

 protected:
  void armar(Temporizador& t) override;
  void desarmar(Temporizador& t) override;
  bool pasa_solo() const override { return false; }
  bool saltar_al_proximo() override;

 private:
  // Se lee desde cualquier hilo; solo lo mueve el runtime o `avanzar`.
  std::atomic<Instante> ahora_{INICIO};
  std::multimap<Instante, Temporizador*> pendientes_;
};

// Un runtime con un reloj virtual nuevo.
tavro::Resultado<Runtime> crear_runtime_virtual();

}  // namespace kit
