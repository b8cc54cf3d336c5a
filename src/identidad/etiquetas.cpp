/*
 * Checks that a tag list is well formed and that a scope covers it.
 */
#include "identidad/etiquetas.hpp"

#include <algorithm>

namespace tavro::identidad {

bool etiquetas_ordenadas(std::span<const std::uint32_t> etiquetas) {
  if (etiquetas.size() > MAXIMO_ETIQUETAS) return false;
  // Comparing every pair keeps the caller's order, and the size limit caps it at 120 comparisons.
  for (std::size_t i = 0; i < etiquetas.size(); ++i)
    for (std::size_t j = i + 1; j < etiquetas.size(); ++j)
      if (etiquetas[i] == etiquetas[j]) return false;
  return true;
}

bool etiquetas_incluidas(std::span<const std::uint32_t> alcance, std::span<const std::uint32_t> etiquetas) {
  if (alcance.empty()) return true;
  // all_of is true for an empty list, so without this line scope {1} would cover {}.
  if (etiquetas.empty()) return false;
  return std::all_of(etiquetas.begin(), etiquetas.end(), [&](std::uint32_t e) {
    return std::find(alcance.begin(), alcance.end(), e) != alcance.end();
  });
}

}  // namespace tavro::identidad
