#pragma once
// El lado que acepta del saludo de un enlace. Antes de que una conexión lleve
// nada, el TLS tiene que haber usado X25519MLKEM768 y el otro tiene que
// probar con su saludo que es miembro de esta red; solo entonces pasa al
// enlace de ese miembro.

#include "kit/asio.hpp"
#include "kit/semaforo.hpp"
#include "nexo/endpoint.hpp"
#include "tunel/red/contexto.hpp"

namespace tavro::enlace {

inline constexpr std::size_t MAX_SALUDO = 65536;
inline constexpr std::size_t MAX_DECLARACIONES_DE_PRUEBA = 64;

// Acepta intentos mientras el endpoint los dé; como mucho 32 saludos a la vez.
kit::Tarea<void> bucle_aceptar(red::Contexto ctx);

// El saludo de una conexión entrante; si pasa, la conexión va al enlace del par.
kit::Tarea<void> atender_entrante(nexo::Entrante intento, red::Contexto ctx, kit::Permiso permiso);

}  // namespace tavro::enlace
