#pragma once
// Lo que el servicio sabe de los miembros: quién es miembro vigente y quién
// está revocado (para comparar y anotar lo que cambió), si este equipo sigue
// en la red y cómo se llama un equipo para las personas.

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>

#include "identidad/bytes.hpp"
#include "tavro/reloj_de_pared.hpp"
#include "identidad/estado.hpp"

namespace tavro::monitor {

struct EquiposVigentes {
  std::string dominio;
  std::map<identidad::Bytes32, std::string> miembros;  // id → nombre del certificado
  std::set<identidad::Bytes32> revocados;
  std::uint64_t politica = 0;
  friend bool operator==(const EquiposVigentes&, const EquiposVigentes&) = default;
};

enum class SituacionEquipo : std::uint8_t { Revocado = 0, FueraDeLaNueva = 1, EnLaRed = 2 };

EquiposVigentes equipos_vigentes(const identidad::EstadoRed& estado, std::uint64_t ahora);
EquiposVigentes equipos_vigentes(const identidad::EstadoRed& estado);

SituacionEquipo situacion_de_equipo(const identidad::EstadoRed& estado, const identidad::Bytes32& equipo,
                                    std::uint64_t ahora);
SituacionEquipo situacion_de_equipo(const identidad::EstadoRed& estado, const identidad::Bytes32& equipo);

// "?" si no es una llave; el nombre del certificado vigente; si no, sus 10
// dígitos cortos.
std::string nombre_para_mostrar(const identidad::EstadoRed& estado, std::uint64_t t,
                                std::span<const std::uint8_t> equipo);

// "este equipo fue revocado o salió de la red", o el de la rotación.
std::string texto_de_salida(SituacionEquipo situacion);

}  // namespace tavro::monitor
