#pragma once
// La barra de arriba de las dos disposiciones (la red, este equipo y su rol,
// y el estado de la red en una línea), los nombres de una lista de etiquetas
// y la comprobación del alcance de un administrador delegado.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "paginas/estilos.hpp"
#include "panel/panel.hpp"

namespace panel {

// "administrador principal", "administrador delegado" o "miembro".
std::string nombre_de_rol(proto::RolDeEquipo rol);
Elemento etiqueta_de_rol(const Panel& p);
// Los nombres del catálogo de esos ids, unidos con ", "; un id sin entrada
// es # y su número.
std::string texto_de_etiquetas(const Panel& p, const std::vector<std::uint32_t>& ids);
// Nada si esas etiquetas valen para dar de alta; si no, el motivo.
std::optional<std::string> aviso_de_alcance(const Panel& p, const std::vector<std::uint32_t>& ids);

// El primer equipo de la respuesta marcado como este.
const proto::EquipoApi* este_equipo(const proto::RespuestaApi& r);

}  // namespace panel
