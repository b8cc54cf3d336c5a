#pragma once
// El mensaje del panel como lo lleva un control de telar.

#include "panel/mensajes.hpp"
#include "telar/base.hpp"

namespace panel {

inline telar::Mensaje mensaje(MensajePanel m) { return telar::Mensaje(std::move(m)); }
inline telar::Mensaje pedir(Operacion o) { return mensaje(MensajePanel::Pedir{std::move(o)}); }

}  // namespace panel
