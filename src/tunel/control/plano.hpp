#pragma once
// `PlanoControl`: el estado del plano de control de un proceso de red (vecinos,
// cola de eventos, cuentas de eventos de los pares y latido), cada parte con
// su cerrojo, y el entorno por el que llega al resto del proceso. Hay uno por
// proceso; las tareas guardan una referencia contada.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "tunel/control/entorno.hpp"
#include "tunel/control/eventos.hpp"
#include "tunel/control/latido.hpp"
#include "tunel/control/vecinos.hpp"

namespace tavro::control {

// Los plazos del plano de control; las pruebas los acortan.
struct TiemposControl {
  kit::Duracion respuesta = PLAZO_RESPUESTA;  // una respuesta desde que se terminó de pedir
  kit::Duracion ping = 20s;                   // un ping desde que entró en la cola del enlace
  kit::Duracion tic_latido = 30s;
  kit::Duracion cada_latido = 300s;
  kit::Duracion sin_latido = 600s;
  kit::Duracion aleatorio = 3600s;  // lo que dura el vecino al azar
};

class PlanoControl {
 public:
  explicit PlanoControl(std::shared_ptr<Entorno> entorno, TiemposControl tiempos = {})
      : tiempos(tiempos), entorno_(std::move(entorno)) {}
  PlanoControl(const PlanoControl&) = delete;
  PlanoControl& operator=(const PlanoControl&) = delete;

  Entorno& entorno() const { return *entorno_; }
  const TiemposControl tiempos;

  std::mutex m_vecinos;
  VecinosControl vecinos;

  std::mutex m_cola;
  ColaEventos cola;

  // Las ventanas de eventos de cada par; solo las usa el nodo de control.
  std::mutex m_cuentas;
  std::map<Id, CuentaEventos> cuentas;

  std::mutex m_latido;
  EstadoLatido latido;

  // El nodo de control cuando es otro equipo.
  std::optional<Id> nodo_de_control() const;

 private:
  std::shared_ptr<Entorno> entorno_;
};

using Plano = std::shared_ptr<PlanoControl>;

}  // namespace tavro::control
