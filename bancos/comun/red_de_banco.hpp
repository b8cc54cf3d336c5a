#pragma once
// La red de los bancos: un documento con rango IPv4 y N certificados de
// miembro firmados por la raíz, con algunos nombres y direcciones repetidos
// a partir de 9000 miembros (como en una red real que creció a golpes).

#include <array>
#include <cstdint>
#include <vector>

#include "identidad/estado.hpp"

namespace tavro::bancos {

inline constexpr std::uint64_t T = 1'000'000'000;

struct RedDeBanco {
  explicit RedDeBanco(int miembros);

  std::array<std::uint8_t, 32> semilla{};
  identidad::Bytes32 raiz{};
  identidad::Bytes32 id{};
  proto::Firmado documento;
  std::vector<proto::Firmado> miembros;

  // Solo el documento aplicado.
  identidad::EstadoRed con_documento() const;
  // El documento y todos los miembros salvo los `sin` últimos.
  identidad::EstadoRed con_miembros(std::size_t sin = 0) const;
};

}  // namespace tavro::bancos
