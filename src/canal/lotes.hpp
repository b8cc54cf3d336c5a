#pragma once
// Las declaraciones viajan por el canal interno en órdenes `Lote` acotadas:
// las manda el monitor al proceso de red y las reparte el proceso de red en
// sus avisos, así que el corte vive aquí, debajo de los dos.

#include <cstddef>
#include <vector>

#include "proto/documentos.hpp"

namespace tavro::canal {

// Parte una lista de declaraciones en lotes de a lo sumo 131072 bytes
// codificados (una declaración mayor va sola en el suyo).
inline constexpr std::size_t MAX_BYTES_LOTE = 131072;
std::vector<std::vector<proto::Firmado>> partir_en_lotes(std::vector<proto::Firmado> declaraciones);

}  // namespace tavro::canal
