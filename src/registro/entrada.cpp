/*
 * Sets up the process's logging at start-up: it fixes the process class, chooses between the
 * built-in filters and the one from the environment, assembles the layers for that class, and
 * installs the dispatcher and then the panic hook.
 */
#include "registro/entrada.hpp"

#include <cstdlib>

#include "registro/capas.hpp"
#include "registro/panico.hpp"
#include "tavro/unicode.hpp"

namespace tavro::registro {

FiltrosDeEntrada filtros_de_entrada(std::optional<std::string_view> tavro_log) {
  FiltrosDeEntrada f{Filtro::analizar(FILTRO_TERMINAL).valor(), Filtro::analizar(FILTRO_ARCHIVO).valor()};
  if (tavro_log && unicode::utf8_valido(*tavro_log)) {
    if (auto propio = Filtro::analizar(*tavro_log)) {
      // Copy first, move second: in the reverse order the terminal would be given a moved-from
      // filter.
      f.terminal = propio.valor();
      f.archivo = std::move(propio).valor();
    }
  }
  return f;
}

void iniciar_registro(ClaseDeProceso pedida) {
  fijar_clase_de_proceso(pedida);
  // Read back so that the layers follow the recorded class, not the argument.
  const ClaseDeProceso clase = clase_de_proceso();
  const char* variable = std::getenv("TAVRO_LOG");
  FiltrosDeEntrada f = filtros_de_entrada(variable ? std::optional<std::string_view>(variable) : std::nullopt);
  std::vector<Capa> capas;
  if (clase == ClaseDeProceso::red) {
    capas.push_back(capa_terminal(std::move(f.archivo), clase, false));
  } else {
    capas.push_back(capa_terminal(std::move(f.terminal), clase, true));
    capas.push_back(capa_archivo(std::move(f.archivo), clase));
  }
  instalar(Despachador(std::move(capas)));
  instalar_gancho_de_panico();
}

}  // namespace tavro::registro
