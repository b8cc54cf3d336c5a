#pragma once
// Las palabras de `red recurso`: declarar un recurso (NOMBRE IPV4) o quitarlo
// (quitar NOMBRE). La pasarela y las etiquetas llegan por --via y --etiquetas,
// y lo que se exige de ellas es cosa de la orden.

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "tavro/resultado.hpp"

namespace proto {

struct OrdenRecurso {
  struct Declarar {
    std::string nombre;
    std::uint32_t direccion = 0;  // la IPv4 real en la red local de la pasarela
    bool operator==(const Declarar&) const = default;
  };
  struct Quitar {
    std::string nombre;
    bool operator==(const Quitar&) const = default;
  };
  std::variant<Declarar, Quitar> forma;

  // Las palabras posicionales de la orden; los fallos son mensajes simples.
  static tavro::Resultado<OrdenRecurso> analizar(std::span<const std::string> palabras);

  bool operator==(const OrdenRecurso&) const = default;
};

}  // namespace proto
