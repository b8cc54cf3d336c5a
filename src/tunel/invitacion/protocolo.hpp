#pragma once
// El protocolo de unión entre dos procesos de red: el que sirve una
// invitación y el del equipo nuevo. Un stream bidireccional que abre quien se
// une: una `Solicitud` hasta el final del stream y, de vuelta, una
// `Respuesta` hasta el final del stream. Aquí están sus límites y las piezas
// que usan los dos lados.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "kit/asio.hpp"
#include "nexo/conexion.hpp"
#include "proto/enlace.hpp"
#include "tavro/resultado.hpp"

namespace tavro::invitacion {

// Lo más largo que lee cada lado: la petición no lleva más que un secreto y
// un nombre; la respuesta, el estado de la red.
inline constexpr std::size_t TOPE_SOLICITUD = 4096;
inline constexpr std::size_t TOPE_RESPUESTA = 16 * 1024 * 1024;

// Quien se une: encontrar al administrador y su respuesta, que sin secreto
// espera a que una persona compare huellas.
inline constexpr std::chrono::seconds PLAZO_CONEXION{60};
inline constexpr std::chrono::seconds PLAZO_RESPUESTA_CON_SECRETO{30};
inline constexpr std::chrono::seconds PLAZO_RESPUESTA_SIN_SECRETO{600};
// Quien invita: de la conexión entrante a la petición decodificada.
inline constexpr std::chrono::seconds PLAZO_CANJE{30};
// Lo que espera la confirmación de que la respuesta llegó.
inline constexpr std::chrono::seconds PLAZO_CONFIRMACION{5};
// Lo que espera el endpoint a su relay antes de anunciar que está listo.
inline constexpr std::chrono::seconds PLAZO_RELAY{10};

// Si dos secretos son el mismo: se comparan los BLAKE3 de los dos en tiempo
// constante, así que ni el largo ni el primer byte distinto se notan.
bool mismo_secreto(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// Escribe la respuesta, termina el stream y espera a lo sumo
// `PLAZO_CONFIRMACION` a que el otro lado confirme haberla recibido entera.
// Da si llegó: el otro confirmó el final del stream, o cerró la conexión con
// «listo», que solo manda tras leer la respuesta. Fallan la escritura y
// terminar un stream ya cerrado.
kit::Tarea<Resultado<bool>> responder_solicitud(nexo::Conexion& conexion, nexo::StreamEnvio& envio,
                                                const proto::Respuesta& respuesta);

}  // namespace tavro::invitacion
