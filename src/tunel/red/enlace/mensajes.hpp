#pragma once
// Los mensajes de control de un enlace: cada uno va solo en un stream
// bidireccional propio. Aquí está el envío sin respuesta y la recepción, que
// lee el mensaje y lo pasa al manejador de su variante (los pone el plano de
// control en `GanchosControl::mensajes`).

#include "kit/asio.hpp"
#include "nexo/conexion.hpp"
#include "proto/enlace.hpp"
#include "tunel/red/contexto.hpp"

namespace tavro::enlace {

inline constexpr std::size_t MAX_MENSAJE = 33554432;  // 32 MiB

// Lanza el envío de un mensaje de un solo sentido y vuelve enseguida; un
// fallo no se anota ni se reintenta.
void enviar_mensaje(const red::Contexto& ctx, const red::ConexionEnlace& conexion, proto::Mensaje mensaje);

// Escribe la respuesta entera, termina el stream y espera como mucho
// `plazo` a que el otro la tome (lo que pase en esa espera no importa).
kit::Tarea<Hecho> responder(nexo::StreamEnvio& envio, std::span<const std::uint8_t> respuesta,
                            kit::Duracion plazo);

// La tarea de cada stream bidireccional que abre el miembro.
kit::Tarea<void> leer_mensaje(red::Contexto ctx, red::IdEquipo equipo, red::ConexionEnlace conexion,
                              nexo::StreamBidi stream);

}  // namespace tavro::enlace
