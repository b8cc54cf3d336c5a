/*
 * Picks the member certificates due for renewal and computes their new expiry, without changing
 * the state.
 */
#include "identidad/renovacion.hpp"

#include <algorithm>

#include "identidad/derivaciones.hpp"
#include "identidad/etiquetas.hpp"
#include "identidad/tiempo.hpp"

namespace tavro::identidad {

// With f = 2592000 and h = 32768 this is 864000 + 432000 × 32768 / 65536 = 1080000. Across h it
// runs from about a third of f to just under half.
std::uint64_t umbral_de_renovacion(std::uint64_t f, std::uint16_t h) { return f / 3 + (f / 6) * h / 65536; }

std::vector<Renovacion> renovaciones_pendientes(const EstadoRed& estado, std::uint64_t t,
                                                std::optional<std::span<const std::uint32_t>> alcance,
                                                std::uint64_t limite) {
  std::vector<Renovacion> r;
  for (const auto& [equipo, c] : estado.miembros()) {
    if (estado.miembro_vigente(equipo, t) == nullptr) continue;
    if (alcance && !etiquetas_incluidas(*alcance, c.etiquetas)) continue;
    const std::uint64_t f = std::min(c.caduca - c.emitido, TOPE_RENOVACION);
    // A certificate stays in force for 300 seconds after caduca, so t may be past it and the plain
    // subtraction would wrap.
    const std::uint64_t resto = c.caduca > t ? c.caduca - t : 0;
    if (resto >= umbral_de_renovacion(f, valor_de_renovacion(equipo))) continue;
    const std::uint64_t nueva = std::min(sumar_saturado(t, f), limite);
    // Una renovación nunca acorta un certificado; el límite ya alcanzado la para.
    if (nueva <= c.caduca) continue;
    r.push_back(Renovacion{c, nueva});
  }
  return r;
}

}  // namespace tavro::identidad
