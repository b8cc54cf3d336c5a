/*
 * Splits a line that has no time into process, level and rest, and restamps lines of the network
 * process with the caller's time. A line that does not split is kept whole as a warning.
 */
#include "registro/linea.hpp"

#include "registro/formato.hpp"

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
  // "red INFO tavro::api: hola" has its blanks at 3 and 8, so resto starts at 9; it is a view into
  // texto.
  return LineaPartida{*proceso, *nivel, texto.substr(blanco2 + 1)};
}

}  // namespace tavro::registro

namespace tavro::registro {

LineaSellada sellar_linea_de_red(std::string_view linea, std::string_view hora) {
  if (const auto p = partir_linea(linea)) {
    // El resto ya es "destino: mensaje", aplanado por el proceso de red.
    std::string s;
    s.reserve(hora.size() + linea.size() + 16);
    // The process word is written as red whatever the line said; only its level and its rest are
    // kept.
    s.append(hora).append(" ").append(palabra(ClaseDeProceso::red)).append(" ").append(palabra(p->nivel));
    s.append(" ").append(p->resto).append("\n");
    return LineaSellada{std::move(s), p->nivel};
  }
  return LineaSellada{formatear_linea(hora, ClaseDeProceso::red, NivelRegistro::aviso, "tavro::salida", linea),
                      NivelRegistro::aviso};
}

}  // namespace tavro::registro
