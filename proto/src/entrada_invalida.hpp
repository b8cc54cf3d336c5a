#pragma once
// El error de un texto tecleado que no se entiende, y el de un mensaje firmado
// que no se puede aceptar, formados con `unir`.

#include "proto/texto.hpp"
#include "tavro/error.hpp"

namespace proto {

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
