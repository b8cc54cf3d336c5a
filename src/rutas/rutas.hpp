#pragma once
// Las rutas IPv4 de este equipo que chocan con un rango: un rango de la red
// que se solapa con una red local del equipo no se puede instalar en la
// interfaz. Lo usan la creación de una red (para elegir un /24 libre) y el
// monitor (para decidir si pone la IPv4).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tavro/resultado.hpp"

namespace tavro::rutas {

struct Ruta {
  std::string interfaz;  // el alias de la interfaz de la ruta
  std::uint32_t red = 0;  // el primer octeto en el byte alto
  std::uint8_t prefijo = 0;

  // "Ruta { interfaz: \"eth0\", red: 10.0.0.0, prefijo: 8 }", para el registro.
  std::string depuracion() const;
  friend bool operator==(const Ruta&, const Ruta&) = default;
};

// Las rutas de `tabla` (en su orden) que chocan con `red`/`prefijo`, sin las
// que no cuentan: la de difusión, las de multidifusión, las por omisión, las
// de 127/8, las de la interfaz propia y las que otra de su misma interfaz ya
// cubre con un prefijo más corto.
std::vector<Ruta> rutas_que_chocan(const std::vector<Ruta>& tabla, std::uint32_t red, std::uint8_t prefijo,
                                   std::string_view interfaz_propia);

// Las del sistema; una tabla que no se puede leer cuenta como sin choques.
std::vector<Ruta> rutas_ipv4_del_equipo(std::uint32_t red, std::uint8_t prefijo, std::string_view interfaz_propia);

namespace detalle {
// La tabla de rutas IPv4 tal cual, en su orden; la da cada sistema.
Resultado<std::vector<Ruta>> tabla_del_sistema();
}  // namespace detalle

}  // namespace tavro::rutas
