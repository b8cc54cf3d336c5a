#pragma once
// Lo único que el panel lee de la configuración del servicio: la clave `api`,
// el nombre de la tubería de la API local.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tavro/cliente_servicio.hpp"

namespace panel {

// El valor de la última línea `api` del texto (vacío incluido), o nada si no
// hay ninguna. Líneas "clave = valor", comentarios desde "#".
std::optional<std::string> api_del_texto(std::string_view texto);

// La tubería del archivo de configuración: la de `api`, la de por omisión si
// el archivo no existe o no tiene `api`, o "No se pudo leer {}: {}." si
// existe y no se puede leer (o no es UTF-8).
std::variant<std::string, ErrorDeConfiguracion> tuberia_de_configuracion(const std::string& ruta);

}  // namespace panel
