#pragma once
// La E/S con plazo que da cada motor (Win32 y Linux); `leer_con_plazo` y
// `escribir_con_plazo` (tuberia.cpp) la piden con su operación.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "tavro/resultado.hpp"
#include "tavro_windows/handle.hpp"

namespace tavro::windows::detalle {

// Qué hace la operación: leer en un búfer o escribir uno. El tipo dice cuál,
// así que no hay combinación sin sentido.
using OperacionConPlazo = std::variant<std::span<std::uint8_t>, std::span<const std::uint8_t>>;

// Una lectura devuelve lo que haya llegado; una escritura, cuando todo está
// escrito. "el servicio no respondió a tiempo" si vence el plazo.
Resultado<std::size_t> con_plazo(const Handle& handle, OperacionConPlazo operacion,
                                 std::optional<std::chrono::nanoseconds> plazo);

}  // namespace tavro::windows::detalle
