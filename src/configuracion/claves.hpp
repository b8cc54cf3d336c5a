#pragma once
// Las claves del archivo de configuración, en su orden (que es también el de
// búsqueda). Se comparan byte a byte: «Directorio» no es una clave.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

enum class ClaveConfig : std::uint8_t {
  directorio,
  auditoria,
  registro,
  hosts,
  api,
  control_llave,
  interfaz,
  mtu,
  puerto,
  relay,
  descubrimiento,
  pista,
  politica_local,
};
inline constexpr std::size_t CUANTAS_CLAVES = 13;

std::string_view nombre_de_clave(ClaveConfig clave);
std::optional<ClaveConfig> clave_de_nombre(std::string_view nombre);

// El error de una línea que no es «clave = valor».
struct ErrorLinea {
  enum class Tipo : std::uint8_t { sin_igual, clave_desconocida };
  Tipo tipo;
  std::size_t linea = 0;
  std::string clave;  // solo en `clave_desconocida`

  // "línea {}: se esperaba «clave = valor»" o "línea {}: «{}»: clave desconocida".
  std::string texto() const;
};

}  // namespace tavro
