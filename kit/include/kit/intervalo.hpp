#pragma once
// Temporizador periódico. Un tic tardío no se salta: los tics siguen contando
// desde el previsto, no desde que se atendió el anterior.

#include <memory>
#include <optional>

#include "kit/espera.hpp"

namespace kit {

class Intervalo {
 public:
  using Elemento = Reloj::time_point;  // el instante previsto del tic

  // `inmediato`: el primer tic vence ya; si no, tras un periodo.
  Intervalo(const Ejecutor& ejecutor, Reloj::duration periodo, bool inmediato);
  Intervalo(const Intervalo&) = delete;
  Intervalo& operator=(const Intervalo&) = delete;
  ~Intervalo();

  Tarea<Elemento> siguiente();

  // Para la selección.
  std::optional<Elemento> intentar();
  void apuntar(Espera* e);
  void quitar(Espera* e);

 private:
  struct Apuntada { Espera* espera; };
  asio::steady_timer reloj_;
  Reloj::duration periodo_;
  Reloj::time_point proximo_;
  std::shared_ptr<Apuntada> apuntada_;
};

}  // namespace kit
