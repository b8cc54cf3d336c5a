#pragma once
// Opciones de las listas desplegables que el estado guarda: una etiqueta del
// catálogo, un equipo y un lado de una regla.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace panel {

using Bytes = std::vector<std::uint8_t>;

struct OpcionEtiqueta {
  std::string nombre;
  std::uint32_t id = 0;
  bool operator==(const OpcionEtiqueta&) const = default;
};

struct OpcionEquipo {
  Bytes llave;
  std::string nombre;
  bool operator==(const OpcionEquipo&) const = default;
};

// Un lado de una regla como se muestra: todos, una etiqueta o un equipo.
struct LadoMostrado {
  struct Todos {
    bool operator==(const Todos&) const = default;
  };
  struct Etiqueta {
    std::uint32_t id = 0;
    std::string nombre;
    bool operator==(const Etiqueta&) const = default;
  };
  struct Equipo {
    Bytes llave;
    std::string nombre;
    bool operator==(const Equipo&) const = default;
  };
  std::variant<Todos, Etiqueta, Equipo> forma;
  bool operator==(const LadoMostrado&) const = default;
};

}  // namespace panel
