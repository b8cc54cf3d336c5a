#include "registro/nivel.hpp"

#include <array>
#include <atomic>

namespace tavro::registro {

namespace {
constexpr std::array<std::string_view, 5> palabras_de_nivel = {"ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
constexpr std::array<std::string_view, 3> palabras_de_clase = {"monitor", "red", "orden"};

// 0 = sin fijar; si no, la clase más uno.
std::atomic<std::uint8_t> celda_de_clase{0};
}  // namespace

std::string_view palabra(NivelRegistro nivel) { return palabras_de_nivel[static_cast<std::size_t>(nivel)]; }
std::string_view palabra(ClaseDeProceso clase) { return palabras_de_clase[static_cast<std::size_t>(clase)]; }

std::optional<NivelRegistro> nivel_de_palabra(std::string_view p) {
  for (std::size_t i = 0; i < palabras_de_nivel.size(); ++i)
    if (palabras_de_nivel[i] == p) return static_cast<NivelRegistro>(i);
  return std::nullopt;
}

std::optional<ClaseDeProceso> clase_de_palabra(std::string_view p) {
  for (std::size_t i = 0; i < palabras_de_clase.size(); ++i)
    if (palabras_de_clase[i] == p) return static_cast<ClaseDeProceso>(i);
  return std::nullopt;
}

bool fijar_clase_de_proceso(ClaseDeProceso clase) {
  std::uint8_t vacia = 0;
  return celda_de_clase.compare_exchange_strong(vacia, static_cast<std::uint8_t>(static_cast<std::uint8_t>(clase) + 1));
}

ClaseDeProceso clase_de_proceso() {
  const std::uint8_t v = celda_de_clase.load(std::memory_order_acquire);
  return v == 0 ? ClaseDeProceso::orden : static_cast<ClaseDeProceso>(v - 1);
}

}  // namespace tavro::registro
