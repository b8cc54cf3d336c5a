#pragma once
// La comprobación con que el proceso de red se asegura, al empezar, de que de
// verdad corre aislado. En Windows: un token de AppContainer sin más
// privilegio habilitado que SeChangeNotifyPrivilege. En Linux: no_new_privs,
// un filtro seccomp, ninguna capacidad efectiva y una cuenta que no es root.

#include <cstdint>
#include <optional>
#include <string>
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
};

// El juicio sobre ese estado, con los mismos textos que en Windows.
Hecho juzgar_aislamiento(const EstadoDeAislamiento& estado);

// Los nombres de las capacidades de un conjunto, en orden de bit.
std::vector<std::string> nombres_de_capacidades(std::uint64_t conjunto);

}  // namespace tavro::windows
