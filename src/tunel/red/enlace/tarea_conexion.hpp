#pragma once
// La tarea de cada conexión registrada: recibe lo que manda el miembro
// (datagramas y streams de paquetes, streams de mensajes de control) hasta
// que se cierra, y vigila su camino para las vistas.

#include "kit/asio.hpp"
#include "tunel/red/contexto.hpp"

namespace tavro::enlace {

inline constexpr std::size_t MAX_PAQUETE_STREAM = 65535;

// Nunca cierra la conexión ella misma.
kit::Tarea<void> tarea_conexion(red::ConexionEnlace conexion, red::Contexto ctx, red::ListaDirecciones direcciones,
                                red::IdEquipo equipo);

}  // namespace tavro::enlace
