#pragma once
// Las tres vistas de quién está en la red ahora y con qué direcciones: la
// tabla de equipos (con el enlace de cada uno), el índice de ruteo y la zona
// de nombres. Se rehacen juntas desde el estado.

#include <optional>

#include "tunel/red/contexto.hpp"

namespace tavro::red {

// Rehace la tabla, el índice y la zona desde el estado en el instante actual.
// Conserva el enlace de cada miembro cuyas direcciones no cambiaron; los que
// salen pierden su entrada y con ella su enlace.
void actualizar_tabla_equipos(const Contexto& ctx);

// El lado de envío del enlace de un miembro, arrancando su tarea si no tiene
// una viva; nada si el id no está en la tabla (este equipo nunca lo está).
std::optional<EnvioEnlace> enlace_de(const Contexto& ctx, const IdEquipo& id);

// Lleva un paquete de la interfaz al enlace del miembro dueño de `destino`,
// sin esperar; se suelta en silencio si nadie lo es o la cola está llena.
void enrutar_paquete(const Contexto& ctx, const DireccionIp& destino, Paquete paquete);

}  // namespace tavro::red
