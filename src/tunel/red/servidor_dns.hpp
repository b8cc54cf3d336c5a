#pragma once
// El servidor de nombres local: contesta en la dirección ::53 del prefijo de
// la red las preguntas por los nombres del dominio de la red. La pregunta
// llega como un paquete IPv6/UDP de la interfaz y la respuesta vuelve a ella
// como otro paquete completo; nada sale hacia los demás equipos.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tunel/red/dns.hpp"
#include "tunel/red/zona.hpp"

namespace tavro::red {

inline constexpr std::uint32_t TTL_DNS = 60;
inline constexpr std::uint16_t TAMANO_UDP_EDNS = 1232;

// Los registros de la respuesta para un nombre hallado en la zona.
std::vector<dns::Registro> registros_dns(const dns::Nombre& nombre, const RegistroZona& registro,
                                         std::uint16_t tipo);

// La respuesta a un mensaje que ya es una pregunta (QR a cero).
dns::Mensaje responder_dns(const dns::Mensaje& pregunta, const ZonaDns& zona);

// El paquete de respuesta a un paquete IPv6 dirigido al servidor, o nada si
// el paquete no es una pregunta DNS por UDP al puerto 53 que se pueda leer.
std::optional<std::vector<std::uint8_t>> responder_paquete_dns(std::span<const std::uint8_t> paquete,
                                                               const ZonaDns& zona);

// La suma de comprobación UDP sobre IPv6 (con la pseudo-cabecera); una suma
// que da 0 se envía como 0xFFFF.
std::uint16_t suma_udp_ipv6(const std::array<std::uint8_t, 16>& origen, const std::array<std::uint8_t, 16>& destino,
                            std::span<const std::uint8_t> udp);

}  // namespace tavro::red
