#pragma once
// Filtro de niveles por destino: directivas "destino=nivel" o un nivel suelto
// (el de todo lo demás), separadas por comas, p. ej. "tavro=info,warn". Un
// destino vale para sí mismo y para los que cuelgan de él ("tavro" cubre
// "tavro::red" pero no "tavrox"); entre las que cubren un destino manda la más
// larga. Sin nivel suelto, lo que ninguna directiva cubre no se registra.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registro/nivel.hpp"
#include "tavro/resultado.hpp"

namespace tavro::registro {

class Filtro {
 public:
  // Niveles: error, warn, info, debug, trace (sin distinguir mayúsculas) y off.
  static Resultado<Filtro> analizar(std::string_view texto);

  bool permite(std::string_view destino, NivelRegistro nivel) const;
  // El nivel más detallado que pasa para el destino; nada = apagado.
  std::optional<NivelRegistro> maximo(std::string_view destino) const;

 private:
  struct Directiva {
    std::string destino;
    std::optional<NivelRegistro> maximo;
  };
  std::vector<Directiva> directivas_;  // de la más larga a la más corta
  std::optional<NivelRegistro> por_omision_;
};

// Filtros de fábrica: la terminal "tavro=info,warn"; el archivo y el proceso de
// red "tavro=debug,warn".
inline constexpr std::string_view FILTRO_TERMINAL = "tavro=info,warn";
inline constexpr std::string_view FILTRO_ARCHIVO = "tavro=debug,warn";

}  // namespace tavro::registro
