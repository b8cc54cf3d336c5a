#pragma once
// Lo que el proceso de red lee de la cabecera de un paquete IP: la familia,
// el origen, el destino y, para no hacer bucles, el puerto UDP de origen.
// Nada más se mira ni se reescribe.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tavro/direccion_ip.hpp"

namespace tavro::red {

// Un paquete IP entero, en un búfer propio de su largo exacto.
using Paquete = std::vector<std::uint8_t>;

// El mayor paquete que cabe en un registro de la tubería de paquetes.
inline constexpr std::size_t MAX_PAQUETE = 65535;

struct Cabecera {
  DireccionIp origen;
  DireccionIp destino;
};

// IPv4 con al menos 20 bytes y un largo de cabecera de 5 o más, o IPv6 con
// al menos 40; si no, nada.
std::optional<Cabecera> leer_cabecera(std::span<const std::uint8_t> paquete);

// El puerto de origen de un paquete UDP (IPv4 con el largo de su cabecera,
// IPv6 con la cabecera fija de 40 bytes, sin seguir cabeceras de extensión);
// nada si no es UDP o no trae los dos bytes. `paquete` ya pasó `leer_cabecera`.
std::optional<std::uint16_t> puerto_origen_udp(std::span<const std::uint8_t> paquete);

struct HashDireccionIp {
  std::size_t operator()(const DireccionIp& d) const noexcept;
};

}  // namespace tavro::red
