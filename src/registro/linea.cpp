#include "registro/linea.hpp"

namespace tavro::registro {

std::optional<LineaPartida> partir_linea(std::string_view texto) {
  const auto blanco1 = texto.find(' ');
  if (blanco1 == std::string_view::npos) return std::nullopt;
  const auto proceso = clase_de_palabra(texto.substr(0, blanco1));
  if (!proceso) return std::nullopt;
  const auto blanco2 = texto.find(' ', blanco1 + 1);
  if (blanco2 == std::string_view::npos) return std::nullopt;
  const auto nivel = nivel_de_palabra(texto.substr(blanco1 + 1, blanco2 - blanco1 - 1));
  if (!nivel) return std::nullopt;
  return LineaPartida{*proceso, *nivel, texto.substr(blanco2 + 1)};
}

}  // namespace tavro::registro
