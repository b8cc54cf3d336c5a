#pragma once
// El error de un texto tecleado que no se entiende.

#include <string>

#include "tavro/error.hpp"

namespace proto {

inline tavro::Error entrada_invalida(std::string texto) {
  return tavro::Error::mensaje(std::move(texto), tavro::Categoria::entrada_invalida);
}

}  // namespace proto
