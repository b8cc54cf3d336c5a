#pragma once
// La comprobación con que el proceso de red se asegura, al empezar, de que de
// verdad corre aislado. En Windows: un token de AppContainer sin más
// privilegio habilitado que SeChangeNotifyPrivilege. En Linux: no_new_privs,
// un filtro seccomp, ninguna capacidad efectiva y una cuenta que no es root.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavro/resultado.hpp"

namespace tavro::windows {

inline constexpr std::string_view PRIVILEGIO_PERMITIDO = "SeChangeNotifyPrivilege";

Hecho comprobar_aislamiento();

// Lo que Linux cuenta de un proceso en /proc/self/status y uid_map; nada
// donde el archivo no lo dice.
struct EstadoDeAislamiento {
  std::optional<bool> sin_nuevos_privilegios;  // NoNewPrivs
  std::optional<int> seccomp;                  // 0 apagado, 1 estricto, 2 filtro
  std::optional<std::uint64_t> capacidades;    // CapEff
  std::optional<bool> cuenta_root;             // alguna uid es root fuera del espacio de nombres
  std::optional<bool> espacio_de_usuario_propio;
  std::optional<std::uint64_t> cuenta;         // la uid real, vista desde dentro
};

// La única lectura de los dos archivos, para la comprobación y para la línea
// que describe el aislamiento. uid_map se lee entero, tramo a tramo (dentro,
// fuera, cuántos): una uid es root fuera si algún tramo la lleva al 0 de
// fuera; el espacio de usuario es el inicial solo si el mapa es el único
// tramo que lo cubre todo, «0 0 4294967295». Un mapa vacío (un espacio nuevo
// al que aún no se dio ninguno) es un espacio propio sin root. Sin uid_map
// (nada), ni lo uno ni lo otro se sabe.
EstadoDeAislamiento analizar_aislamiento(std::string_view status, std::optional<std::string_view> uid_map);

// Lo de este proceso (solo Linux: lee /proc/self).
EstadoDeAislamiento leer_aislamiento();

// El juicio sobre ese estado, con los mismos textos que en Windows.
Hecho juzgar_aislamiento(const EstadoDeAislamiento& estado);

// Los nombres de las capacidades de un conjunto, en orden de bit.
std::vector<std::string> nombres_de_capacidades(std::uint64_t conjunto);

}  // namespace tavro::windows
