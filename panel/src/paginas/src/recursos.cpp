#include "paginas/secciones.hpp"

namespace panel {

// Por ahora solo el título de la sección.
Elemento vista_recursos(const Panel&) { return titulo_de_pagina("Recursos"); }

}  // namespace panel
