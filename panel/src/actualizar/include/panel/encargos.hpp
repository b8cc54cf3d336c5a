#pragma once
// De los encargos de la actualización a las tareas del conjunto de
// herramientas: cada lectura o ejecución corre en el runtime del panel y
// devuelve su mensaje por un emisor; las partes de un lote empiezan a la vez.

#include <memory>

#include "panel/encargo.hpp"
#include "panel/mensajes.hpp"
#include "panel/motor.hpp"
#include "tavro/cliente_servicio.hpp"
#include "telar/aplicacion.hpp"

namespace panel {

// Un suceso de una ejecución interactiva con el enlace de la suya: la
// aplicación lo entrega a la actualización solo si esa ejecución no se
// canceló, lo que se mira en el hilo de la ventana, el mismo que cancela.
// Así un suceso que ya estaba en camino no cae en una invitación nueva.
struct EventoDeFlujo {
  std::shared_ptr<EnlaceFlujo> enlace;
  MensajePanel mensaje;
};

// Cada tarea recibe su propia copia del cliente.
telar::Tarea a_tarea(Encargo encargo, const ClienteServicio& cliente, MotorTareas& motor);

}  // namespace panel
