/*
 * Prints a question on the error stream and takes its answer from lector_stdin, keeping an
 * unreadable input (nothing) apart from one that has ended (an empty string).
 */
#include "consola/preguntar.hpp"

#include "consola/entrada.hpp"
#include "consola/salida.hpp"

namespace tavro::consola {

std::optional<std::string> preguntar_linea(std::string_view pregunta) {
  escribir_error(pregunta);
  auto linea = lector_stdin().siguiente();
  if (!linea.ok()) return std::nullopt;
  if (!linea->has_value()) return std::string();
  const auto& bytes = **linea;
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace tavro::consola
