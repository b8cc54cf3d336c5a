/*
 * Finds which pipe the panel should use. The file is read whole, checked as UTF-8 and only then
 * parsed line by line; a missing file or one without `api` gives the default, and a failed read
 * gives an error text instead of a pipe.
 */
#include "panel/configuracion_del_panel.hpp"

#include "panel/sistema_del_panel.hpp"
#include "tavro/unicode.hpp"

namespace panel {

std::optional<std::string> api_del_texto(std::string_view texto) {
  std::optional<std::string> api;
  while (!texto.empty()) {
    const std::size_t fin = texto.find('\n');
    std::string_view linea = texto.substr(0, fin);
    // Without a newline the rest becomes empty, which ends the loop after this last line.
    texto = fin == std::string_view::npos ? std::string_view{} : texto.substr(fin + 1);
    if (!linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
    linea = linea.substr(0, linea.find('#'));
    linea = ::tavro::unicode::recortar(linea);
    const std::size_t igual = linea.find('=');
    if (linea.empty() || igual == std::string_view::npos) continue;
    if (::tavro::unicode::recortar(linea.substr(0, igual)) != "api") continue;
    // No return here: a later `api` line replaces this one.
    api = std::string(::tavro::unicode::recortar(linea.substr(igual + 1)));
  }
  return api;
}

std::variant<std::string, ErrorDeConfiguracion> tuberia_de_configuracion(const std::string& ruta) {
  arranque::Lectura l = arranque::leer_archivo(ruta);
  if (l.tipo == arranque::Lectura::Tipo::NoExiste) return std::string(arranque::tuberia_por_omision());
  if (l.tipo == arranque::Lectura::Tipo::Leido && !::tavro::unicode::utf8_valido(l.datos)) {
    // Turned into a failure so that it shares the message below.
    l.tipo = arranque::Lectura::Tipo::Fallo;
    l.error = "no es texto UTF-8";
  }
  if (l.tipo == arranque::Lectura::Tipo::Fallo)
    return ErrorDeConfiguracion{"No se pudo leer " + ruta + ": " + l.error + "."};
  if (auto api = api_del_texto(l.datos)) return std::move(*api);
  return std::string(arranque::tuberia_por_omision());
}

}  // namespace panel
