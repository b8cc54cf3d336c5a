#pragma once
// La lista de equipos de la respuesta de estado del servicio.

#include <map>
#include <string>
#include <vector>

#include "identidad/estado.hpp"
#include "proto/api.hpp"

namespace tavro::identidad {

// Un `EquipoApi` por miembro vigente en t (sin orden fijo). Quien perdió su
// nombre frente a otro sale con el nombre entre paréntesis; la vista de cada
// equipo se saca de `vistas`.
std::vector<proto::EquipoApi> equipos_con_nombre(const EstadoRed& estado, std::uint64_t t,
                                                 const std::map<std::string, const CertificadoMiembro*>& nombres,
                                                 const std::map<Bytes32, std::uint32_t>& ipv4,
                                                 const Bytes32& propio, std::map<Bytes32, proto::Vista>& vistas);

}  // namespace tavro::identidad
