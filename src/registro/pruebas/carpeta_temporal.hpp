#pragma once
// Las pruebas del registro usan la carpeta temporal común con sus nombres.

#include "tavro_pruebas/carpeta_temporal.hpp"

namespace tavro::registro::pruebas {

using tavro::pruebas::CarpetaTemporal;
using tavro::pruebas::escribir_archivo;
using tavro::pruebas::leer_todo;

}  // namespace tavro::registro::pruebas
