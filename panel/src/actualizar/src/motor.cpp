/*
 * Runs the task runtime on a thread of its own, from construction until destruction.
 */
#include "panel/motor.hpp"

namespace panel {

::tavro::Resultado<std::unique_ptr<MotorTareas>> MotorTareas::crear() {
  auto rt = kit::crear_runtime();
  if (!rt.ok()) return std::move(rt).error().contexto("no se pudo crear el runtime de las tareas");
  return std::unique_ptr<MotorTareas>(new MotorTareas(std::move(rt).valor()));
}

MotorTareas::MotorTareas(kit::Runtime rt)
    : rt_(std::move(rt)), trabajo_(asio::make_work_guard(rt_.contexto())),
      hilo_([this] { rt_.contexto().run(); }) {}

MotorTareas::~MotorTareas() {
  // Dropping the guard and stopping the context make run() return; join would otherwise wait
  // forever.
  trabajo_.reset();
  rt_.contexto().stop();
  hilo_.join();
}

}  // namespace panel
