#pragma once
// La política de acceso validada con los ajustes de la red.

#include <cstdint>
#include <optional>
#include <vector>

#include "identidad/bytes.hpp"
#include "identidad/modo_relay.hpp"
#include "proto/documentos.hpp"
#include "proto/regla.hpp"

namespace tavro::identidad {

// Los ajustes firmados; lo que no está puesto lo decide cada equipo.
struct AjustesRed {
  std::optional<ModoRelay> relay;         // sin poner con el código 0
  std::optional<bool> descubrimiento;     // sin poner con el código 0; 1 sí, 2 no
  std::optional<proto::Version> version_minima;
  bool excluir_viejas = false;
  std::optional<Bytes32> control;         // el nodo de control
  bool ocultar_equipos = false;
  bool gestionada = false;

  friend bool operator==(const AjustesRed&, const AjustesRed&) = default;
};

struct PoliticaRed {
  std::uint64_t version = 0;
  std::vector<proto::ReglaAcceso> reglas;
  std::vector<proto::EtiquetaRed> etiquetas;  // el catálogo
  bool solo_cerrar_local = false;
  AjustesRed ajustes;
  proto::Firmado firmado;
};

}  // namespace tavro::identidad
