#pragma once
// El error con que termina una operación de nexo cuya espera se abandonó (al
// vencer un plazo que la envuelve): quien la lanzó ya no espera su resultado.

#include "tavro/error.hpp"

namespace nexo::detalle {

inline tavro::Error espera_cancelada() { return tavro::Error::mensaje("la espera se canceló"); }

}  // namespace nexo::detalle
