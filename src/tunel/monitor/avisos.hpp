#pragma once
// Los avisos del proceso de red: declaraciones que llegaron de otros
// miembros, eventos para la auditoría y las respuestas a las peticiones de
// estado y de ping que el bucle le pasó.

#include <cstdint>
#include <string>

#include "proto/api.hpp"
#include "proto/interno.hpp"
#include "tunel/monitor/supervision.hpp"

namespace tavro::monitor {

// Nunca falla: cada problema acaba en el registro, en una respuesta perdida o en nada.
void atender_aviso(Supervision& s, proto::Aviso aviso);

// La línea de auditoría de un evento del proceso de red, ya limpia.
std::string texto_de_evento(const identidad::EstadoRed& estado, std::uint64_t ahora, const proto::Evento& evento);

// La respuesta de estado con lo que el proceso de red vio.
proto::RespuestaApi respuesta_de_estado(const Supervision& s, const proto::Situacion& situacion);

}  // namespace tavro::monitor
