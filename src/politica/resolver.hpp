#pragma once
// Las reglas de la política de la red vistas desde un equipo: para cada regla
// cuyo lado HACIA lo designa, las direcciones de los miembros que su lado
// DESDE cubre. Es cálculo puro sobre el estado; no toca el sistema.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "identidad/bytes.hpp"
#include "identidad/estado.hpp"
#include "politica/direccion.hpp"
#include "proto/regla.hpp"
#include "proto/servicio.hpp"

namespace tavro::politica {

struct ReglaResuelta {
  proto::ServicioRegla servicio;
  std::vector<DireccionIp> direcciones;  // ascendentes, sin repetir, nunca vacía
  friend bool operator==(const ReglaResuelta&, const ReglaResuelta&) = default;
};

// Las direcciones de los miembros vigentes en t (sin el propio equipo) que el
// lado DESDE de la regla cubre: su IPv6 (salvo con `solo_ipv4`) y su IPv4 si
// la tabla de t le da una. Sin orden fijo.
std::vector<DireccionIp> direcciones_de_regla(const identidad::EstadoRed& estado, const proto::ReglaAcceso& regla,
                                              const identidad::Bytes32& equipo, std::uint64_t t,
                                              const std::map<identidad::Bytes32, std::uint32_t>& ipv4,
                                              bool solo_ipv4);

// Las reglas que designan a `equipo` (con sus etiquetas), en el orden de la
// política; las de servicio igual se juntan en la primera. Vacío sin política.
std::vector<ReglaResuelta> resolver_selectores(const identidad::EstadoRed& estado, const identidad::Bytes32& equipo,
                                               std::span<const std::uint32_t> etiquetas, std::uint64_t t,
                                               bool solo_ipv4);

}  // namespace tavro::politica
