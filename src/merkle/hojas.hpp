#pragma once
// Las hojas de un conjunto de declaraciones: sus ids ordenados y, por id, la
// declaración, para servir a quien las pide. Inmutables una vez hechas.

#include <unordered_map>
#include <vector>

#include "identidad/estado.hpp"
#include "merkle/arbol.hpp"
#include "proto/documentos.hpp"

namespace tavro::merkle {

struct Hojas {
  std::vector<Id> hojas;  // ordenados de menor a mayor, sin repetidos
  std::unordered_map<Id, proto::Firmado, identidad::HashBytes32> por_hash;

  // Las declaraciones vivas de un estado (un id repetido se queda con la última).
  static Hojas de(const std::vector<const proto::Firmado*>& declaraciones);
  static Hojas de(const identidad::EstadoRed& estado) { return de(estado.declaraciones_vigentes()); }

  Id raiz() const { return merkle::raiz(hojas); }
};

}  // namespace tavro::merkle
