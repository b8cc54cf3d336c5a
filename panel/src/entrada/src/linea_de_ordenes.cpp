#include "panel/linea_de_ordenes.hpp"

namespace panel {

OrdenDelPanel leer_argumentos(std::span<const std::string> a) {
  OrdenDelPanel r;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == "-V" || a[i] == "--version") return {OrdenDelPanel::Tipo::Version, std::nullopt};
    if (a[i] == "--config") {
      // La siguiente, sea la que sea; sin siguiente, ni la de antes.
      if (i + 1 < a.size()) r.config = a[++i];
      else r.config.reset();
      continue;
    }
    return {OrdenDelPanel::Tipo::Uso, std::nullopt};
  }
  return r;
}

}  // namespace panel
