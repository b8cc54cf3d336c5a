/*
 * Feeds this process's own /proc entries to the parser and passes the result to the judge.
 */
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tavro_windows/aislamiento.hpp"

namespace tavro::windows {

namespace {
std::optional<std::string> leer(const char* ruta) {
  std::ifstream archivo(ruta);
  if (!archivo) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(archivo), std::istreambuf_iterator<char>());
}
}  // namespace

EstadoDeAislamiento leer_aislamiento() {
  const auto status = leer("/proc/self/status");
  const auto mapa = leer("/proc/self/uid_map");
  // An unreadable status becomes empty text and an unreadable map stays absent; either way facts
  // remain unset and the judge answers incomplete.
  return analizar_aislamiento(status.value_or(""), mapa ? std::optional<std::string_view>(*mapa) : std::nullopt);
}

Hecho comprobar_aislamiento() { return juzgar_aislamiento(leer_aislamiento()); }

}  // namespace tavro::windows
