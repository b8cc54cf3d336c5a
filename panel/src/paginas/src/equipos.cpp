#include "paginas/secciones.hpp"

namespace panel {

// Por ahora solo el título de la sección.
Elemento vista_equipos(const Panel&) { return titulo_de_pagina("Equipos"); }

}  // namespace panel
