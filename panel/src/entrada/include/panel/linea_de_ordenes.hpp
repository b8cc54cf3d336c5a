#pragma once
// La línea de órdenes de tavro-panel: "-V" o "--version", "--config RUTA"
// (la última gana; sin ruta detrás, se vuelve al archivo por omisión) y nada
// más. Se compara exacto, distinguiendo mayúsculas.

#include <optional>
#include <span>
#include <string>

namespace panel {

inline constexpr const char* TEXTO_VERSION = "tavro-panel 0.1.0";
inline constexpr const char* TEXTO_USO = "uso: tavro-panel [--config RUTA]";

struct OrdenDelPanel {
  enum class Tipo { Version, Uso, Arrancar } tipo = Tipo::Arrancar;
  std::optional<std::string> config;
  bool operator==(const OrdenDelPanel&) const = default;
};

// Los argumentos sin el nombre del programa.
OrdenDelPanel leer_argumentos(std::span<const std::string> argumentos);

}  // namespace panel
