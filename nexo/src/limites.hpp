#pragma once
// Límites fijos del transporte, comunes a todas sus piezas.

#include <cstddef>

namespace nexo::detalle {

inline constexpr std::size_t LARGO_CID = 16;
inline constexpr std::size_t CARGA_UDP_MAXIMA = 1452;  // cabe en 1500 con IPv6 y UDP
inline constexpr std::size_t DATAGRAMAS_EN_COLA = 256;

}  // namespace nexo::detalle
