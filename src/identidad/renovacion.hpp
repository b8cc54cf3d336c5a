#pragma once
// Qué certificados renueva el nodo de control y hasta cuándo. El punto de
// renovación de cada equipo se reparte por un hash de su id para que los
// certificados emitidos juntos no se renueven todos a la vez.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "identidad/estado.hpp"

namespace tavro::identidad {

struct Renovacion {
  CertificadoMiembro certificado;  // copia del actual
  std::uint64_t caduca_nueva = 0;
};

inline constexpr std::uint64_t TOPE_RENOVACION = 2592000;  // 30 días

// Los certificados que toca renovar en t: vigentes, dentro del alcance si lo
// hay, con menos resto que su umbral y cuya caducidad nueva (acotada por
// `limite`) sea posterior a la actual.
std::vector<Renovacion> renovaciones_pendientes(const EstadoRed& estado, std::uint64_t t,
                                                std::optional<std::span<const std::uint32_t>> alcance,
                                                std::uint64_t limite = UINT64_MAX);

// El umbral de un equipo: ⌊f/3⌋ + ⌊⌊f/6⌋ × h / 65536⌋.
std::uint64_t umbral_de_renovacion(std::uint64_t f, std::uint16_t h);

}  // namespace tavro::identidad
