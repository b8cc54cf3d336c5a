/*
 * Translates levels and process classes to their words and back, with the enum value as the index
 * into a table. It also holds the class of the process in an atomic cell that accepts a single
 * write.
 */
#include "registro/nivel.hpp"

#include <array>
#include <atomic>

namespace tavro::registro {

namespace {
// The order must follow the enum: aviso is 1 and gives "WARN".
constexpr std::array<std::string_view, 5> PALABRAS_DE_NIVEL = {"ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
constexpr std::array<std::string_view, 3> PALABRAS_DE_CLASE = {"monitor", "red", "orden"};

// 0 = sin fijar; si no, la clase más uno.
std::atomic<std::uint8_t> celda_de_clase{0};
}  // namespace

std::string_view palabra(NivelRegistro nivel) { return PALABRAS_DE_NIVEL[static_cast<std::size_t>(nivel)]; }
std::string_view palabra(ClaseDeProceso clase) { return PALABRAS_DE_CLASE[static_cast<std::size_t>(clase)]; }

std::optional<NivelRegistro> nivel_de_palabra(std::string_view p) {
  for (std::size_t i = 0; i < PALABRAS_DE_NIVEL.size(); ++i)
    if (PALABRAS_DE_NIVEL[i] == p) return static_cast<NivelRegistro>(i);
  return std::nullopt;
}

std::optional<ClaseDeProceso> clase_de_palabra(std::string_view p) {
  for (std::size_t i = 0; i < PALABRAS_DE_CLASE.size(); ++i)
    if (PALABRAS_DE_CLASE[i] == p) return static_cast<ClaseDeProceso>(i);
  return std::nullopt;
}

bool fijar_clase_de_proceso(ClaseDeProceso clase) {
  std::uint8_t vacia = 0;
  // Only a cell still at 0 is swapped, so of several threads one wins; monitor is 0 and is stored
  // as 1, which keeps it apart from the unset state.
  return celda_de_clase.compare_exchange_strong(vacia, static_cast<std::uint8_t>(static_cast<std::uint8_t>(clase) + 1));
}

ClaseDeProceso clase_de_proceso() {
  const std::uint8_t v = celda_de_clase.load(std::memory_order_acquire);
  return v == 0 ? ClaseDeProceso::orden : static_cast<ClaseDeProceso>(v - 1);
}

}  // namespace tavro::registro
