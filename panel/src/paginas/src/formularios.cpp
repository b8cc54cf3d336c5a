#include "paginas/piezas.hpp"
#include "paginas/secciones.hpp"

namespace panel {

// Por ahora cada formulario es su tarjeta vacía con "Cancelar".
Elemento vista_formulario(const Panel&, Formulario) {
  return tarjeta_formulario("", telar::columna(), botones_de_formulario(Elemento()));
}

}  // namespace panel
