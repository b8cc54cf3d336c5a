/*
 * Checks a label catalogue and turns label ids into names. The check returns the first broken rule
 * it meets; the translation accepts ids that the catalogue lacks.
 */
#include "proto/catalogo.hpp"

#include <algorithm>

#include "entrada_invalida.hpp"
#include "proto/nombres.hpp"

namespace proto {

tavro::Hecho comprobar_catalogo(std::span<const EtiquetaRed> catalogo) {
  if (catalogo.size() > MAXIMO_ETIQUETAS) {
    return datos_invalidos("más de ", std::to_string(MAXIMO_ETIQUETAS), " etiquetas en el catálogo");
  }
  for (std::size_t i = 0; i < catalogo.size(); ++i) {
    const EtiquetaRed& e = catalogo[i];
    if (e.id == 0) return datos_invalidos("etiqueta con ID 0");
    if (!nombre_valido(e.nombre, 32)) return datos_invalidos("«", e.nombre, "» no es un nombre de etiqueta válido");
    // Comparing only with earlier entries looks at each pair once and blames the later of two
    // equals. The cost is quadratic, bounded by the size check above.
    const auto anteriores = catalogo.first(i);
    const bool repetida = std::any_of(anteriores.begin(), anteriores.end(), [&](const EtiquetaRed& a) {
      return a.id == e.id || a.nombre == e.nombre;
    });
    if (repetida) {
      return datos_invalidos("etiqueta repetida en el catálogo: «", e.nombre, "» (#", std::to_string(e.id), ")");
    }
  }
  return {};
}

std::vector<std::string> nombres_de_etiquetas(std::span<const std::uint32_t> ids,
                                              std::span<const EtiquetaRed> catalogo) {
  std::vector<std::string> nombres;
  nombres.reserve(ids.size());
  for (const std::uint32_t id : ids) {
    const auto it = std::find_if(catalogo.begin(), catalogo.end(),
                                 [&](const EtiquetaRed& e) { return e.id == id; });
    // An unknown id 7 becomes "#7", so the result keeps one entry per id, in the same order.
    nombres.push_back(it != catalogo.end() ? it->nombre : unir("#", std::to_string(id)));
  }
  return nombres;
}

}  // namespace proto
