#pragma once
// La tarea que acepta las conexiones de la API.

#include <string>

#include "api/peticion_local.hpp"
#include "api/plazas.hpp"
#include "kit/asio.hpp"
#include "kit/cola.hpp"
#include "tavro_windows/tuberia.hpp"

namespace tavro::api {

// Un bucle sin fin sobre la instancia que escucha: espera a un cliente, crea
// enseguida la instancia siguiente (así el próximo cliente no encuentra la
// tubería ocupada), aprende qué cuenta llama y lanza la tarea de la conexión
// si esa cuenta tiene plaza; sin plaza la cierra sin más. Ningún fallo lo
// para: acaba con el runtime.
kit::Tarea<void> aceptar(windows::TuberiaServidor escucha, std::string nombre, Plazas plazas,
                         kit::Emisor<PeticionLocal> cola);

}  // namespace tavro::api
