#pragma once
// La respuesta de negociación de versión (RFC 9000, sección 6) a un paquete
// de una versión de QUIC que este transporte no habla: así un cliente de una
// versión posterior vuelve a una común en lugar de agotar su plazo.

#include <ngtcp2/ngtcp2.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace nexo::detalle {

// ¿Merece respuesta? Solo un datagrama que podría abrir una conexión (1200
// bytes o más): uno menor contestado daría más de lo que llegó.
bool merece_negociacion(const ngtcp2_version_cid& vc, std::size_t largo_datagrama);

// Escribe en `destino` la lista de versiones para quien mandó `vc`; devuelve
// su largo, o 0 si no se pudo.
std::size_t escribir_negociacion(std::span<std::uint8_t> destino, const ngtcp2_version_cid& vc);

}  // namespace nexo::detalle
