#pragma once
// El error de un texto tecleado que no se entiende. Se forma uniendo sus
// partes con `+=`: la cadena de `operator+` dispara un falso aviso -Wrestrict
// de GCC 12 con -O3 (mingw), que con -Werror rompe la compilación.

#include <string>
#include <string_view>

#include "tavro/error.hpp"

namespace proto {

template <class... Partes>
std::string unir(const Partes&... partes) {
  std::string r;
  ((r += std::string_view(partes)), ...);
  return r;
}

template <class... Partes>
tavro::Error entrada_invalida(const Partes&... partes) {
  return tavro::Error::mensaje(unir(partes...), tavro::Categoria::entrada_invalida);
}

}  // namespace proto
