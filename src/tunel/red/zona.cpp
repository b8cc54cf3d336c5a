/*
 * Stores and finds records through one shared key, so letter case never matters.
 */
#include "tunel/red/zona.hpp"

namespace tavro::red {

std::string clave_de_nombre(const dns::Nombre& nombre) {
  std::string k;
  for (const auto& e : nombre.etiquetas) {
    // The length byte keeps labels apart: "a","b" gives 1a1b, while "a.b" gives 3a.b.
    k += static_cast<char>(e.size());
    for (char c : e) k += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return k;
}

void ZonaDns::poner(const dns::Nombre& nombre, RegistroZona registro) {
  nombres[clave_de_nombre(nombre)] = registro;
}

const RegistroZona* ZonaDns::buscar(const dns::Nombre& nombre) const {
  const auto i = nombres.find(clave_de_nombre(nombre));
  return i == nombres.end() ? nullptr : &i->second;
}

}  // namespace tavro::red
