#pragma once
// Listas de etiquetas de certificados, delegaciones, recursos y alcances.

#include <cstdint>
#include <span>

namespace tavro::identidad {

inline constexpr std::size_t MAXIMO_ETIQUETAS = 16;

// Bien formada: a lo sumo 16 entradas, todas distintas. No reordena la lista.
bool etiquetas_ordenadas(std::span<const std::uint32_t> etiquetas);

// Un alcance vacío lo cubre todo; uno no vacío nunca cubre una lista vacía y,
// si no, cubre la lista cuando cada id está en él.
bool etiquetas_incluidas(std::span<const std::uint32_t> alcance, std::span<const std::uint32_t> etiquetas);

}  // namespace tavro::identidad
