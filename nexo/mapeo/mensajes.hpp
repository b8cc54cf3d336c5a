#pragma once
// Los mensajes de mapeo de puertos que se cruzan con la pasarela, en sus dos
// versiones: NAT-PMP (versión 0) y PCP (versión 2, que lo sustituye y que la
// pasarela entiende en el mismo puerto, 5351). Solo lo que el endpoint usa:
// su dirección externa y el mapeo de su puerto UDP.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <asio/ip/address_v4.hpp>

#include "tavro/resultado.hpp"

namespace nexo::mapeo {

inline constexpr std::uint16_t PUERTO_PASARELA = 5351;

// Lo que queda de un mapeo concedido, sea cual sea el protocolo.
struct Concedido {
  asio::ip::address_v4 externa;  // vacía si el protocolo no la dice (NAT-PMP: se pide aparte)
  std::uint16_t puerto_externo = 0;
  std::uint32_t vida_s = 0;
};

// --- NAT-PMP ---
std::vector<std::uint8_t> pmp_pedir_externa();
std::vector<std::uint8_t> pmp_pedir_mapeo(std::uint16_t interno, std::uint16_t externo_sugerido, std::uint32_t vida_s);
// La respuesta a `pmp_pedir_externa`: la dirección externa.
tavro::Resultado<asio::ip::address_v4> pmp_leer_externa(std::span<const std::uint8_t> datos);
// La respuesta a `pmp_pedir_mapeo` de `interno`.
tavro::Resultado<Concedido> pmp_leer_mapeo(std::span<const std::uint8_t> datos, std::uint16_t interno);

// --- PCP ---
using NoncePcp = std::array<std::uint8_t, 12>;
// Un MAP de UDP para `cliente:interno`; vida 0 lo borra.
std::vector<std::uint8_t> pcp_pedir_mapeo(const asio::ip::address_v4& cliente, std::uint16_t interno,
                                          std::uint16_t externo_sugerido, std::uint32_t vida_s, const NoncePcp& nonce);
// La respuesta de la pasarela. Una pasarela que solo habla NAT-PMP contesta
// con un mensaje de versión 0 o con «versión no admitida»: entonces
// `solo_pmp` y ningún mapeo.
struct RespuestaPcp {
  bool solo_pmp = false;
  Concedido concedido;
};
tavro::Resultado<RespuestaPcp> pcp_leer_mapeo(std::span<const std::uint8_t> datos, const NoncePcp& nonce,
                                              std::uint16_t interno);

// ¿Es el error una negativa de la pasarela (una respuesta bien formada con un
// código de resultado que no es 0), y no una respuesta que no se entiende?
bool es_negativa(const tavro::Error& error);

}  // namespace nexo::mapeo
