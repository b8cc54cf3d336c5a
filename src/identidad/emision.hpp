#pragma once
// Emitir un certificado de miembro: la declaración más frecuente, la de
// `red crear`, `red emitir`, las órdenes de equipos, `invitar` y la
// renovación del nodo de control.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "identidad/estado.hpp"
#include "proto/documentos.hpp"
#include "tavro/resultado.hpp"

namespace tavro::identidad {

struct PeticionMiembro {
  Bytes32 equipo{};
  std::string nombre;
  std::vector<std::uint32_t> etiquetas;
  std::optional<std::uint32_t> ipv4;  // 0.0.0.0 cuenta como ninguna
  std::uint64_t caduca = 0;           // la pedida; un admin delegado no pasa de la suya
};

// Emite, firma y aplica el certificado en `ahora_us` (microsegundos Unix).
// Devuelve la declaración aplicada; ante cualquier fallo el estado queda
// como estaba. Quien llama guarda el estado y avisa al servicio.
Resultado<proto::Firmado> emitir_miembro(EstadoRed& estado, std::span<const std::uint8_t, 32> semilla,
                                         const PeticionMiembro& peticion, std::uint64_t ahora_us);
Resultado<proto::Firmado> emitir_miembro(EstadoRed& estado, std::span<const std::uint8_t, 32> semilla,
                                         const PeticionMiembro& peticion);

// La serie de un certificado nuevo para `equipo`: la hora en microsegundos,
// pero nunca menos que la del certificado o la marca que ya tiene más uno.
std::uint64_t serie_de_emision(const EstadoRed& estado, const Bytes32& equipo, std::uint64_t ahora_us);

}  // namespace tavro::identidad
