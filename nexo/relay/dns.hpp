#pragma once
// La búsqueda de direcciones por DNS: una consulta TXT por
// «<32 cifras hex>.<32 cifras hex>.<cualquier zona>» (el id partido en dos
// etiquetas, que una sola no cabe en 63 bytes) se contesta con un registro
// TXT por dirección publicada, «ip:puerto» o «[ip6]:puerto».

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "nexo/id.hpp"
#include <asio/ip/udp.hpp>

namespace nexo::relay {

// La misma que nexo::Direccion; sin el resto de nexo, para que el objetivo de
// libFuzzer compile solo el códec.
using Direccion = asio::ip::udp::endpoint;

using BuscarDirecciones = std::function<std::optional<std::vector<Direccion>>(const IdEquipo&)>;

// La respuesta a un mensaje DNS; nada si no merece respuesta (no es una
// consulta, o es demasiado corto para tener cabecera).
std::optional<std::vector<std::uint8_t>> responder_dns(std::span<const std::uint8_t> consulta,
                                                       const BuscarDirecciones& buscar);

// El texto de una dirección tal como va en la búsqueda ("1.2.3.4:5" o "[::1]:5").
std::string texto_direccion(const Direccion& d);

}  // namespace nexo::relay
