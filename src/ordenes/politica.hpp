#pragma once
// La política de acceso tal como la ve una persona, y los valores con que
// empieza la de una red nueva.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "identidad/estado.hpp"
#include "proto/regla.hpp"

namespace tavro::ordenes {

// El catálogo de una red nueva: servidores 1, clientes 2, oficina 3, laptops 4.
std::vector<proto::EtiquetaRed> catalogo_por_omision();
// La regla de una red nueva: de cualquier equipo a cualquier equipo, todo.
std::vector<proto::ReglaAcceso> regla_inicial();

// "{desde} → {hacia} : {servicio}", cada lado con `politica::texto_de_extremo`.
std::string texto_de_regla(const proto::ReglaAcceso& regla, std::span<const proto::EtiquetaRed> catalogo,
                           const identidad::EstadoRed& estado, std::uint64_t t);

// El texto entero de la política y los ajustes de la red, y su escritura en
// la salida estándar.
std::string texto_de_politica(const identidad::EstadoRed& estado, std::uint64_t t);
void mostrar_politica(const identidad::EstadoRed& estado);

}  // namespace tavro::ordenes
