/*
 * Turns the platform query into an optional: an error is logged with its external text and becomes
 * an empty value.
 */
#include "registro/recursos.hpp"

#include <fmt/format.h>

#include "registro/capas.hpp"

namespace tavro::registro {

std::optional<Recursos> medir_recursos() {
  auto r = consultar_recursos();
  if (r) return r.valor();
  TAVRO_DEPURAR("tavro::registro", fmt::format("no se pudieron medir los recursos: {}", r.error().externo().texto));
  return std::nullopt;
}

}  // namespace tavro::registro
