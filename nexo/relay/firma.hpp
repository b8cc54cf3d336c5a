#pragma once
// La comprobación de la prueba de llave de un cliente: una firma Ed25519 del
// reto con la llave que el cliente dice ser su id.

#include <cstdint>
#include <span>

#include "nexo/id.hpp"

namespace nexo::relay {

bool firma_valida(const IdEquipo& id, std::span<const std::uint8_t> mensaje, std::span<const std::uint8_t> firma);

}  // namespace nexo::relay
