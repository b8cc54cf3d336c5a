#pragma once
// La preparación de `invitar`: sus opciones con sus límites, la autoridad del
// firmante sobre las etiquetas y el estado que recibe cada equipo nuevo.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "identidad/estado.hpp"
#include "proto/argumentos.hpp"
#include "tavro/resultado.hpp"
#include "tavro/secreto.hpp"

namespace tavro::ordenes {

inline constexpr const char* NOMBRE_INVALIDO = "nombre inválido: usa a-z, 0-9 y guiones";

struct OpcionesInvitacion {
  std::optional<std::string> nombre;
  std::vector<std::uint32_t> etiquetas;
  std::uint64_t dias = 0;
  std::uint64_t segundos = 0;
  std::uint32_t usos = 1;
  bool aprobar = false;
  std::uint16_t puerto = 0;
};

// El nombre fijo, las etiquetas, los días, la duración, los usos, la
// aprobación y el puerto, en ese orden; el primer fallo es el resultado.
Resultado<OpcionesInvitacion> leer_opciones(const proto::Argumentos& a, const identidad::EstadoRed& estado,
                                            std::uint64_t t);

// El firmante debe ser la raíz o un administrador vigente cuyo alcance cubra
// las etiquetas de la invitación (un alcance vacío lo cubre todo).
Hecho comprobar_alcance(const identidad::EstadoRed& estado, const Secreto& semilla,
                        const std::vector<std::uint32_t>& etiquetas, std::uint64_t t);

// El catálogo de etiquetas de la red (vacío sin política).
std::vector<proto::EtiquetaRed> catalogo_de(const identidad::EstadoRed& estado);
// Los nombres de las etiquetas para la auditoría; una que el catálogo no tiene, «#N».
std::string nombres_de_etiquetas(const std::vector<std::uint32_t>& ids, const std::vector<proto::EtiquetaRed>& catalogo);

// El estado que recibe el equipo nuevo: de los certificados de miembro solo
// el suyo, el de este equipo y el del nodo de control (los vigentes); los
// demás los trae luego de los otros miembros. Sin este equipo ni nodo de
// control vigentes, el estado entero.
proto::Estado estado_para(const identidad::EstadoRed& e, const identidad::Bytes32& nuevo,
                          const std::optional<identidad::Bytes32>& propio, std::uint64_t t);

}  // namespace tavro::ordenes
