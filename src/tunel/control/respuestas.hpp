#pragma once
// Lo que un miembro contesta cuando otro recorre su árbol merkle: los nodos
// de unos prefijos y las declaraciones de unos ids. Funciones puras sobre las
// hojas del momento, con los límites de cada petición.

#include <cstddef>
#include <span>

#include "merkle/hojas.hpp"
#include "proto/enlace.hpp"
#include "tavro/resultado.hpp"

namespace tavro::control {

inline constexpr std::size_t MAX_PREFIJOS = 64;
inline constexpr std::size_t MAX_CIFRAS_PREFIJO = 63;
inline constexpr std::size_t MAX_IDS_PEDIDOS = 256;
inline constexpr std::size_t MAX_BYTES_PEDIDOS = MAX_IDS_PEDIDOS * 32;  // 8192

// Un nodo por prefijo y en su orden: una hoja con sus ids si la tanda tiene a
// lo sumo 32 (vacía si no tiene ninguno); si no, los 16 hijos.
Resultado<proto::Nodos> nodos_de_ramas(std::span<const merkle::Id> hojas, const proto::Ramas& ramas);

// Las declaraciones de los ids pedidos (32 bytes cada uno, en su orden) que
// se tienen; los que no, se saltan.
Resultado<proto::Lote> declaraciones_pedidas(const merkle::Hojas& hojas, std::span<const std::uint8_t> huellas);

}  // namespace tavro::control
