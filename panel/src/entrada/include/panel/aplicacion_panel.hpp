#pragma once
// La aplicación del panel para el conjunto de herramientas: el estado, la
// actualización con sus tareas en el runtime del panel, la vista, la
// suscripción (cada 3 s, el esquema de color del sistema y un Escape que
// ningún control tomó) y el tema.

#include <chrono>

#include "panel/encargos.hpp"
#include "panel/motor.hpp"
#include "panel/panel.hpp"
#include "telar/aplicacion.hpp"

namespace panel {

inline constexpr std::chrono::seconds CADA_REFRESCO{3};

telar::Suscripcion suscripcion();

class AplicacionPanel final : public telar::Aplicacion {
 public:
  AplicacionPanel(Panel panel, MotorTareas& motor) : panel_(std::move(panel)), motor_(motor) {}

  telar::Tarea inicio() override;
  telar::Tarea actualizar(telar::Mensaje m) override;
  telar::Elemento vista() override;
  telar::Suscripcion suscripcion() override { return panel::suscripcion(); }
  telar::Tema tema() override;
  const Panel& estado() const { return panel_; }

 private:
  Panel panel_;
  MotorTareas& motor_;
};

}  // namespace panel
