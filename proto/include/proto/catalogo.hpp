#pragma once
// El catálogo de etiquetas de la red: sus reglas y los nombres de unas ids.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "proto/documentos.hpp"
#include "tavro/resultado.hpp"

namespace proto {

inline constexpr std::size_t MAXIMO_ETIQUETAS = 256;

// Válido con a lo sumo 256 entradas, ninguna id 0, nombres válidos de hasta 32
// bytes y ni una id ni un nombre dos veces. Vacío es válido.
tavro::Hecho comprobar_catalogo(std::span<const EtiquetaRed> catalogo);

// Para cada id, en orden, el nombre de su entrada, o "#" y la id si no la hay.
std::vector<std::string> nombres_de_etiquetas(std::span<const std::uint32_t> ids,
                                              std::span<const EtiquetaRed> catalogo);

}  // namespace proto
