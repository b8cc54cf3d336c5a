/*
 * Translates between configuration keys and their spelling in the file, through one table indexed
 * by the enum's value.
 */
#include "configuracion/claves.hpp"

#include <array>

namespace tavro {

namespace {
// Entry i must spell enumerator i of ClaveConfig. Both lookups cast between index and enum, so
// reordering one list alone would silently swap keys.
constexpr std::array<std::string_view, CUANTAS_CLAVES> NOMBRES{
    "directorio", "auditoria", "registro", "hosts", "api", "control_llave", "interfaz",
    "mtu", "puerto", "relay", "descubrimiento", "pista", "politica_local",
};
}  // namespace

std::string_view nombre_de_clave(ClaveConfig clave) { return NOMBRES[static_cast<std::size_t>(clave)]; }

std::optional<ClaveConfig> clave_de_nombre(std::string_view nombre) {
  for (std::size_t i = 0; i < NOMBRES.size(); ++i)
    if (NOMBRES[i] == nombre) return static_cast<ClaveConfig>(i);
  return std::nullopt;
}

}  // namespace tavro
