#pragma once
// El lado que llama del saludo de un enlace: conecta con el miembro, exige el
// grupo híbrido, envía primero su saludo, lee el del otro y aplica lo que trae.
// No anota nada: cada fallo vuelve a la tarea del enlace, que lo cuenta.

#include "kit/asio.hpp"
#include "tunel/red/contexto.hpp"
#include "tunel/red/enlace/tarea_enlace.hpp"

namespace tavro::enlace {

inline constexpr std::size_t MAX_SALUDO_RESPUESTA = 33554432;  // 32 MiB

// Sin plazo propio: quien llama lo pone (10 s para toda la llamada).
kit::Tarea<Resultado<red::ConexionEnlace>> llamar(red::Contexto ctx, DestinoLlamada destino);

}  // namespace tavro::enlace
