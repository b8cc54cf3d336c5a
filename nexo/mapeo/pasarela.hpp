#pragma once
// La pasarela IPv4 por omisión de la máquina: a ella se piden los mapeos.

#include <asio/ip/address_v4.hpp>

#include "tavro/resultado.hpp"

namespace nexo::mapeo {

tavro::Resultado<asio::ip::address_v4> pasarela_por_omision();

}  // namespace nexo::mapeo
