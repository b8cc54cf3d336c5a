#pragma once
// La zona de nombres que contesta el servidor local: una foto inmutable que
// la renovación de la tabla de equipos cambia entera y los lectores toman por
// referencia.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "tunel/red/dns.hpp"

namespace tavro::red {

struct RegistroZona {
  std::optional<std::array<std::uint8_t, 16>> ipv6;
  std::optional<std::array<std::uint8_t, 4>> ipv4;
};

struct ZonaDns {
  std::optional<dns::Nombre> dominio;
  // Por la clave de `clave_de_nombre`: la misma sin mirar la caja.
  std::unordered_map<std::string, RegistroZona> nombres;

  // Mete (o sustituye) la entrada de un nombre completo.
  void poner(const dns::Nombre& nombre, RegistroZona registro);
  const RegistroZona* buscar(const dns::Nombre& nombre) const;
};

// El nombre en el cable con las letras ASCII en minúscula: dos nombres que
// solo difieren en la caja dan la misma clave, y una etiqueta con un punto
// dentro no se confunde con dos.
std::string clave_de_nombre(const dns::Nombre& nombre);

using ZonaCompartida = std::shared_ptr<const ZonaDns>;

}  // namespace tavro::red
