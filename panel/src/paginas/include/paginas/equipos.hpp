#pragma once
// La página de los equipos y su panel de detalle: el filtro de la lista (la
// búsqueda, la etiqueta y la conexión), la selección y lo que se hace con
// ella, y los recorridos de la lista que usan la actualización y los
// formularios. Las páginas leen la hora una vez por vista; las funciones con
// `ahora` la reciben para poder probarse a una hora fija.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "paginas/estilos.hpp"
#include "panel/filtro_equipos.hpp"
#include "panel/panel.hpp"

namespace panel {

// Segundos Unix del reloj del sistema (0 antes de 1970).
std::uint64_t ahora_unix();

// Los equipos elegidos, en el orden de la lista.
std::vector<const proto::EquipoApi*> equipos_seleccionados(const Panel& p);
// Para cada elegido que aún no lleva la etiqueta de `Panel.etiqueta_seleccion`
// y que puede llevarla, su nombre y su lista nueva de nombres unidos con ",".
std::vector<std::pair<std::string, std::string>> cambios_de_etiqueta(const Panel& p);
// Los equipos con IPv4 de la red sobre cuyas etiquetas este equipo puede
// declarar recursos.
std::vector<std::string> pasarelas_posibles(const Panel& p);

Elemento vista_equipos(const Panel& p, std::uint64_t ahora);
// El panel de detalle de un equipo de la respuesta (y su ficha, si está
// abierta para él).
Elemento vista_equipo(const Panel& p, const proto::EquipoApi& e, std::uint64_t ahora);

}  // namespace panel

namespace panel {
// La página de los administradores a una hora dada (sus días de delegación).
Elemento vista_administradores(const Panel& p, std::uint64_t ahora);
}  // namespace panel
