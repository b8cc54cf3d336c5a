#pragma once
// Un lado de una regla de acceso: cualquier equipo, los de una etiqueta o uno
// solo. `ExtremoEscrito` es como lo escribe el administrador (con nombres);
// `Extremo`, ya resuelto (id de etiqueta, llave del equipo).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "proto/documentos.hpp"
#include "tavro/resultado.hpp"

namespace proto {

struct ExtremoEscrito {
  enum class Tipo : std::uint8_t { Todos, Etiqueta, Equipo };

  Tipo tipo = Tipo::Todos;
  std::string nombre;  // de la etiqueta o del equipo; vacío en `Todos`

  static ExtremoEscrito todos() { return {Tipo::Todos, {}}; }
  static ExtremoEscrito etiqueta(std::string nombre) { return {Tipo::Etiqueta, std::move(nombre)}; }
  static ExtremoEscrito equipo(std::string nombre) { return {Tipo::Equipo, std::move(nombre)}; }

  // "*", el nombre de la etiqueta o "@" y el nombre del equipo.
  std::string fmt() const;

  bool operator==(const ExtremoEscrito&) const = default;
};

struct Extremo {
  enum class Tipo : std::uint8_t { Todos, Etiqueta, Equipo };
  using Llave = std::array<std::uint8_t, 32>;

  Tipo tipo = Tipo::Todos;
  std::uint32_t etiqueta = 0;  // solo en `Etiqueta`
  Llave equipo{};              // solo en `Equipo`: la llave Ed25519 del equipo

  static Extremo todos() { return {}; }
  static Extremo de_etiqueta(std::uint32_t id) { return {Tipo::Etiqueta, id, {}}; }
  static Extremo de_equipo(const Llave& llave) { return {Tipo::Equipo, 0, llave}; }

  // "*", "etiqueta" o "@equipo", recortado. El nombre del equipo se toma tal
  // cual: validarlo es cosa de la orden que lo resuelve.
  static tavro::Resultado<ExtremoEscrito> analizar(std::string_view texto);

  // Un `Selector` firmado; la etiqueta no se busca en el catálogo (el 0 pasa).
  static tavro::Resultado<Extremo> desde_selector(const Selector& selector);
  // El `Selector` que vuelve a dar este lado.
  Selector a_selector() const;

  // Si el lado cubre al equipo de esa llave y esas etiquetas.
  bool coincide(std::span<const std::uint8_t> llave, std::span<const std::uint32_t> etiquetas) const;

  bool operator==(const Extremo&) const = default;
};

}  // namespace proto
