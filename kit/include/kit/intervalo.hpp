#pragma once
// Temporizador periódico sobre el reloj del runtime. Un tic tardío no se
// salta: los tics siguen contando desde el previsto, no desde que se atendió
// el anterior.

#include <optional>

#include "kit/espera.hpp"
#include "kit/temporizador.hpp"

namespace kit {

class Intervalo {
 public:
  using Elemento = Instante;  // el instante previsto del tic

  // `inmediato`: el primer tic vence ya; si no, tras un periodo.
  Intervalo(const Ejecutor& ejecutor, Duracion periodo, bool inmediato);
  Intervalo(const Intervalo&) = delete;
  Intervalo& operator=(const Intervalo&) = delete;

  Tarea<Cancelable<Elemento>> siguiente();

  // Para la selección.
  std::optional<Elemento> intentar();
  void apuntar(Espera* e);
  void quitar(Espera* e);

 private:
  Temporizador temporizador_;
  Duracion periodo_;
  Instante proximo_;
  Espera* apuntada_ = nullptr;  // la de la selección en curso
};

}  // namespace kit
