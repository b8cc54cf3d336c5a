#pragma once
// Lo que la entrada del programa monta del registro: la clase del proceso,
// los filtros (los de fábrica o el de TAVRO_LOG, que los sustituye todos), las
// capas y el gancho de pánico.

#include <optional>
#include <string_view>

#include "registro/filtro.hpp"
#include "registro/nivel.hpp"

namespace tavro::registro {

struct FiltrosDeEntrada {
  Filtro terminal;
  Filtro archivo;  // también el del proceso de red
};

// `tavro_log`: el valor de la variable, si está puesta. Un valor que no es
// texto válido o no se analiza deja los filtros de fábrica.
FiltrosDeEntrada filtros_de_entrada(std::optional<std::string_view> tavro_log);

// Fija la clase, instala las capas (el proceso de red solo la terminal, sin
// hora y con el filtro del archivo; los demás la terminal y el archivo, con
// hora) y el gancho de pánico. Lee TAVRO_LOG del entorno.
void iniciar_registro(ClaseDeProceso clase);

}  // namespace tavro::registro
