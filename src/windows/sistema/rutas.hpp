#pragma once
// Las rutas IPv4 de las redes locales del equipo que chocan con un rango:
// el rango IPv4 de la red solo se instala en la interfaz si ninguna choca.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavro/resultado.hpp"

namespace tavro::sistema {

// Una ruta IPv4 del equipo: el alias de su interfaz, la red de destino (el
// byte más significativo es el primer octeto) y el largo del prefijo.
struct Ruta {
  std::string interfaz;
  std::uint32_t red = 0;
  std::uint8_t prefijo = 0;
  friend bool operator==(const Ruta&, const Ruta&) = default;
};

// "Ruta { interfaz: \"eth0\", red: 10.0.0.0, prefijo: 8 }", la forma de los registros.
std::string forma_de_depuracion(const Ruta& ruta);

// Las rutas del equipo que chocan con `direccion`/`prefijo`, en el orden de la
// tabla, sin las de la interfaz propia (`interfaz_propia`, comparada tal
// cual). Vacío si no choca ninguna o si no se puede leer la tabla (eso se
// registra en depuración). No falla.
std::vector<Ruta> rutas_ipv4_del_equipo(std::uint32_t direccion, std::uint8_t prefijo,
                                        std::string_view interfaz_propia);

// Una fila de la tabla tal como la da el sistema; sin alias cuando no se pudo
// convertir la interfaz a su alias o el alias no es texto válido.
struct FilaDeRuta {
  bool ipv4 = true;
  std::uint32_t destino = 0;
  std::uint8_t prefijo = 0;
  std::optional<std::string> interfaz;
};

// La tabla IPv4 del sistema (GetIpForwardTable2; en Linux, un volcado de rtnetlink).
Resultado<std::vector<FilaDeRuta>> leer_tabla_ipv4();

// El filtro sobre una tabla ya leída.
std::vector<Ruta> rutas_que_chocan(const std::vector<FilaDeRuta>& tabla, std::uint32_t direccion,
                                   std::uint8_t prefijo, std::string_view interfaz_propia);

}  // namespace tavro::sistema
