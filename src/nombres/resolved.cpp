#include "nombres/resolved.hpp"

namespace tavro::nombres {

std::vector<std::vector<std::string>> ordenes_de_resolved(std::string_view interfaz, std::string_view dominio,
                                                          const DireccionIp& servidor) {
  const std::string i(interfaz);
  // "~" hace del dominio solo un dominio de enrutado: no se añade a las
  // búsquedas de nombres cortos.
  return {{"resolvectl", "dns", i, servidor.texto()}, {"resolvectl", "domain", i, "~" + std::string(dominio)}};
}

std::vector<std::string> orden_de_revertir(std::string_view interfaz) {
  return {"resolvectl", "revert", std::string(interfaz)};
}

}  // namespace tavro::nombres
