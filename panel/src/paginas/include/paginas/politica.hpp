#pragma once
// La página de la política: el comprobador de dos equipos y la pestaña de
// los ajustes de la red.

#include <string>
#include <utility>
#include <vector>

#include "paginas/estilos.hpp"
#include "panel/panel.hpp"

namespace panel {

// Las líneas del comprobador: nada sin dos equipos elegidos que sigan en la
// respuesta; una si son el mismo; si no, la de A hacia B y la de B hacia A.
std::vector<std::pair<Tono, std::string>> respuesta_del_comprobador(const Panel& p);
Elemento vista_comprobador(const Panel& p);

// La pestaña "Avanzado", a una hora dada (la edad de la última señal).
Elemento vista_avanzado(const Panel& p);
Elemento vista_avanzado(const Panel& p, std::uint64_t ahora);
// "hace menos de un minuto", "hace {} min", "hace {} h", "hace {} días".
std::string edad_de_senal(std::uint64_t latido, std::uint64_t ahora);

}  // namespace panel
