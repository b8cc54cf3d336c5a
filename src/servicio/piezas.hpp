#pragma once
// Las piezas de verdad del servicio: la interfaz virtual del sistema, el
// servidor de la API local y la limpieza de la desinstalación.

#include "servicio/cuerpo.hpp"

namespace tavro::servicio {

PiezasDelServicio piezas_del_sistema();

}  // namespace tavro::servicio
