#pragma once
// El error de un texto tecleado que no se entiende, y el de un mensaje firmado
// que no se puede aceptar. Se forma uniendo sus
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

// Un mensaje bien decodificado cuyo contenido no vale.
template <class... Partes>
tavro::Error datos_invalidos(const Partes&... partes) {
  return tavro::Error::mensaje(unir(partes...), tavro::Categoria::datos_invalidos);
}

}  // namespace proto
