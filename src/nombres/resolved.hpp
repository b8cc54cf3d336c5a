#pragma once
// La contrapartida de la regla en Linux: el servidor DNS y el dominio de
// enrutado de la interfaz del túnel en systemd-resolved. Las órdenes van sin
// intérprete; el dominio viene del estado firmado y ya es válido (solo
// a-z, 0-9, '-' y '.'), y el servidor sale del id de la red.

#include <string>
#include <string_view>
#include <vector>

#include "tavro/direccion_ip.hpp"

namespace tavro::nombres {

// Las órdenes que dejan la regla puesta en la interfaz.
std::vector<std::vector<std::string>> ordenes_de_resolved(std::string_view interfaz, std::string_view dominio,
                                                          const DireccionIp& servidor);
// La que la quita.
std::vector<std::string> orden_de_revertir(std::string_view interfaz);

}  // namespace tavro::nombres
