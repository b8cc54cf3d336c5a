#pragma once
// Las cuatro tareas que cambian algo con ejecuciones elevadas: la orden
// general, el respaldo en palabras de la llave raíz, la ficha de un equipo
// (hasta tres ejecuciones) y el etiquetado de una selección (una por equipo).
// Cada una da un solo resultado. La frase que llevan se borra al terminar;
// cada ejecución recibe una copia suya y la borra ella.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/asio.hpp"
#include "panel/operacion.hpp"
#include "panel/palabras.hpp"
#include "panel/resultado.hpp"
#include "panel/secreto.hpp"
#include "proto/api.hpp"
#include "tavro/cliente_servicio.hpp"

namespace panel {

// Una ejecución elevada: la de verdad es `tavro::ejecutar_elevado`; las
// pruebas ponen otra que apunta lo que se le pidió.
using EjecucionElevada = std::function<kit::Tarea<ResultadoPanel<std::vector<proto::SalidaPanel>>>(
    ClienteServicio, Palabras, std::optional<std::string>)>;
EjecucionElevada ejecucion_elevada();

// Con éxito (sean cuales sean las tramas), el texto de éxito; si no, el error.
kit::Tarea<Respuesta<std::string>> tarea_orden(ClienteServicio cliente, Palabras palabras,
                                               std::optional<TextoSecreto> frase, std::string texto_exito,
                                               EjecucionElevada ejecutar = ejecucion_elevada());
// La primera trama de palabras; sin ella, "tavro no devolvió el respaldo.".
kit::Tarea<Respuesta<PalabrasSecretas>> tarea_respaldo(ClienteServicio cliente, TextoSecreto frase,
                                                       EjecucionElevada ejecutar = ejecucion_elevada());
// Renombrar, etiquetas e IPv4, en ese orden y solo lo presente; cada una tras
// el éxito de la anterior, con el nombre nuevo tras renombrar. El primer fallo
// acaba con su texto; lo hecho no se deshace.
kit::Tarea<Respuesta<std::string>> tarea_editar_equipo(ClienteServicio cliente, std::string nombre,
                                                       CambiosEquipo cambios, TextoSecreto frase,
                                                       std::string texto_exito,
                                                       EjecucionElevada ejecutar = ejecucion_elevada());
// `admin etiquetas` por cada par, en orden, con el texto tal cual.
kit::Tarea<Respuesta<std::string>> tarea_etiquetar(ClienteServicio cliente,
                                                   std::vector<std::pair<std::string, std::string>> pares,
                                                   TextoSecreto frase, std::string texto_exito,
                                                   EjecucionElevada ejecutar = ejecucion_elevada());

}  // namespace panel
