#pragma once
// Lectura de una línea del registro sin su hora: la del proceso de red que el
// monitor vuelve a sellar, y la que lee la orden `registro` tras la hora.

#include <optional>
#include <string>
#include <string_view>

#include "registro/nivel.hpp"

namespace tavro::registro {

struct LineaPartida {
  ClaseDeProceso proceso;
  NivelRegistro nivel;
  std::string_view resto;  // destino, ": " y mensaje
};

// Proceso, blanco, nivel, blanco y el resto; sin recortar nada.
std::optional<LineaPartida> partir_linea(std::string_view texto);

}  // namespace tavro::registro

namespace tavro::registro {

// Lo que el monitor guarda de una línea del proceso de red: sellada con su
// propia hora; una línea que no se deja partir va como WARN `tavro::salida`.
struct LineaSellada {
  std::string linea;
  NivelRegistro nivel;
};
LineaSellada sellar_linea_de_red(std::string_view linea, std::string_view hora);

}  // namespace tavro::registro
