#pragma once
// Las interfaces de la máquina por las que se habla con la red local.

#include <string>
#include <vector>

#include <asio/ip/address.hpp>

#include "tavro/resultado.hpp"

namespace nexo::descubrimiento {

struct InterfazLocal {
  std::string nombre;
  unsigned long indice = 0;    // el índice de la interfaz (el ámbito de IPv6)
  std::vector<asio::ip::address> direcciones;  // IPv4 e IPv6, de enlace incluidas
};

// Las levantadas que admiten multicast, sin loopback ni enlaces punto a punto
// (túneles: la interfaz virtual del propio programa es una de ellas).
tavro::Resultado<std::vector<InterfazLocal>> interfaces_locales();

}  // namespace nexo::descubrimiento
