#pragma once
// Las líneas de nombres del bloque del archivo hosts: "dirección\tnombre.dominio\n".

#include <cstdint>
#include <string>
#include <vector>

#include "identidad/estado.hpp"

namespace tavro::nombres {

// Una línea con la IPv6 de cada miembro vigente en `ahora` (uno por nombre) y,
// con `con_ipv4`, otra con su IPv4 si la tiene y una por cada recurso
// enrutable con su IPv4 de la red. En orden ascendente de bytes, repetidas
// incluidas. Sin documento de red (sin dominio) no hay ninguna.
std::vector<std::string> lineas_de_nombres(const identidad::EstadoRed& estado, std::uint64_t ahora, bool con_ipv4);

// El bloque entero, con sus marcas; vacío si no hay líneas.
std::string bloque_de_nombres(const std::vector<std::string>& lineas);

}  // namespace tavro::nombres
