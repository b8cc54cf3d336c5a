#include "tavro_windows/procesos.hpp"

namespace tavro::windows {

std::string citar_argumento(std::string_view argumento) {
  if (!argumento.empty() && argumento.find_first_of(" \t\n\v\"") == std::string_view::npos)
    return std::string(argumento);
  std::string salida = "\"";
  std::size_t barras = 0;
  for (const char c : argumento) {
    if (c == '\\') {
      ++barras;
      continue;
    }
    // Ante una comilla, sus barras se duplican y la comilla se escapa; ante
    // otro carácter, las barras quedan tal cual.
    salida.append(c == '"' ? 2 * barras + 1 : barras, '\\');
    barras = 0;
    salida.push_back(c);
  }
  // Las barras del final preceden a la comilla de cierre.
  salida.append(2 * barras, '\\');
  salida.push_back('"');
  return salida;
}

std::vector<std::pair<std::string, std::string>> variables_heredadas(const std::vector<std::string>& nombres) {
  std::vector<std::pair<std::string, std::string>> salida;
  for (const auto& nombre : nombres)
    if (auto valor = leer_variable(nombre)) salida.emplace_back(nombre, std::move(*valor));
  return salida;
}

}  // namespace tavro::windows
