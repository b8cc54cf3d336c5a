#pragma once
// Lo que el servidor de relay lee de una petición HTTP: el método, la ruta y
// si pide pasar a una sesión de relay.

#include <optional>
#include <string>
#include <string_view>

namespace nexo::relay {

struct Peticion {
  std::string metodo;
  std::string ruta;
  std::string upgrade;  // el valor de la cabecera Upgrade, si la hay
};

// Nada si la cabecera no es una petición HTTP/1.x bien formada.
std::optional<Peticion> leer_peticion(std::string_view cabecera);

}  // namespace nexo::relay
