#pragma once
// Una conexión de la API: una petición y una respuesta, y se cierra.

#include "api/peticion_local.hpp"
#include "api/plazas.hpp"
#include "kit/asio.hpp"
#include "kit/cola.hpp"
#include "tavro/resultado.hpp"
#include "tavro_windows/tuberia.hpp"

namespace tavro::api {

// Atiende la petición de una conexión: la lee (5 s), aprende si quien llama
// es administrador, la entrega al monitor y escribe su respuesta (5 s), o la
// propia del servidor. Hecho si se escribió una respuesta; si no, por qué.
kit::Tarea<Hecho> atender_peticion(windows::TuberiaServidor& conexion, kit::Emisor<PeticionLocal>& cola);

// La tarea de una conexión: atiende su petición, anota el fallo en DEBUG y
// cierra la instancia, devuelve la plaza y suelta su emisor de la cola.
kit::Tarea<void> atender_conexion(windows::TuberiaServidor conexion, Plaza plaza, kit::Emisor<PeticionLocal> cola);

}  // namespace tavro::api
