/*
 * Tells which other device is the control node, giving none when it is this one.
 */
#include "tunel/control/plano.hpp"

namespace tavro::control {

std::optional<Id> PlanoControl::nodo_de_control() const {
  auto control = entorno_->ajustes_de_control().control;
  if (control && *control == entorno_->equipo()) return std::nullopt;
  return control;
}

}  // namespace tavro::control
