// Lo del búfer de presentación que no depende del sistema.

#include "buffer_ventana.hpp"

#include <limits>

namespace tavro::pincel {

Hecho comprobar_tamano_de_buffer(std::int32_t ancho, std::int32_t alto) {
  if (ancho <= 0 || alto <= 0) {
    return Error::mensaje("el búfer de la ventana necesita un tamaño no nulo", Categoria::entrada_invalida);
  }
  // Una fila y el búfer entero se miden en bytes con enteros de 32 bits con
  // signo, tanto en GDI como en X.
  if (static_cast<std::uint64_t>(ancho) * static_cast<std::uint64_t>(alto) * 4 >
      static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    return Error::mensaje("el búfer de la ventana sería demasiado grande", Categoria::entrada_invalida);
  }
  return {};
}

}  // namespace tavro::pincel
