#pragma once
// El paso con que cada orden que cambia la red la guarda y se lo dice al
// servicio en marcha.

#include "configuracion/configuracion.hpp"
#include "identidad/estado.hpp"
#include "tavro/resultado.hpp"

namespace tavro::api {

// Escribe el estado en el archivo `estado` de la red activa (con un temporal
// que luego lo reemplaza) y pide al servicio que lo recargue. Solo la
// escritura puede fallar: sin servicio, o si no deja recargar, se anota en
// DEBUG y la orden sigue; el servicio lo leerá al recargar o al arrancar.
Hecho guardar_estado_y_avisar(const Configuracion& configuracion, const identidad::EstadoRed& estado);

// Los dos pasos por separado, para quien escribe con el cerrojo de la red
// tomado: el servicio, al recargar, puede querer el mismo cerrojo, así que el
// aviso va después de soltarlo.
Hecho guardar_estado(const Configuracion& configuracion, const identidad::EstadoRed& estado);
void avisar_al_servicio(const Configuracion& configuracion);

}  // namespace tavro::api
