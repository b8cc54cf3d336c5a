#pragma once
// El runtime de las tareas del panel: un io_context en un hilo propio, para
// que la ventana nunca espere. Las tareas viven en él; sus resultados vuelven
// a la ventana por los emisores del conjunto de herramientas.

#include <memory>
#include <thread>

#include "kit/asio.hpp"
#include "kit/runtime.hpp"
#include "tavro/resultado.hpp"

namespace panel {

class MotorTareas {
 public:
  static ::tavro::Resultado<std::unique_ptr<MotorTareas>> crear();
  ~MotorTareas();
  MotorTareas(const MotorTareas&) = delete;
  MotorTareas& operator=(const MotorTareas&) = delete;

  kit::Ejecutor ejecutor() { return rt_.ejecutor(); }

 private:
  explicit MotorTareas(kit::Runtime rt);
  kit::Runtime rt_;
  asio::executor_work_guard<asio::io_context::executor_type> trabajo_;
  std::thread hilo_;
};

}  // namespace panel
