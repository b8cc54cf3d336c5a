#pragma once
// Textos unidos con un separador, tal cual y en su orden.

#include <string>
#include <string_view>
#include <vector>

namespace panel {

inline std::string unir(const std::vector<std::string>& partes, std::string_view separador) {
  std::string r;
  for (std::size_t i = 0; i < partes.size(); ++i) {
    if (i) r += separador;
    r += partes[i];
  }
  return r;
}

}  // namespace panel
