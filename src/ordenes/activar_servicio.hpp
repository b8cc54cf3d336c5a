#pragma once
// Poner en marcha la red activa después de crearla, importarla o cambiar a
// ella: con el archivo de configuración por omisión se registra (o se
// actualiza) el servicio y se rearranca; con uno de --config, el servicio del
// equipo no es el de esa configuración, así que solo se dice cómo arrancarla.

#include "ordenes/instalador.hpp"

namespace tavro::ordenes {

// Nunca falla a quien la llama: un fallo se explica y la orden sigue siendo
// un éxito (la red ya quedó guardada).
void activar_servicio(bool archivo_por_omision);
void activar_servicio_con(bool archivo_por_omision, const EntornoDeInstalador& entorno);

}  // namespace tavro::ordenes
