/*
 * Turns one side of a rule into display text, preferring a name and falling back to an id or key
 * digits.
 */
#include "politica/textos.hpp"

#include <fmt/format.h>

#include "identidad/firma.hpp"
#include "tavro/hex.hpp"

namespace tavro::politica {

std::string texto_de_extremo(std::span<const proto::EtiquetaRed> catalogo, const identidad::EstadoRed& estado,
                             std::uint64_t t, const proto::Extremo& lado) {
  switch (lado.tipo) {
    case proto::Extremo::Tipo::Todos: return "*";
    case proto::Extremo::Tipo::Etiqueta:
      for (const auto& e : catalogo)
        if (e.id == lado.etiqueta) return e.nombre;
      return fmt::format("#{}", lado.etiqueta);
    case proto::Extremo::Tipo::Equipo: break;
  }
  // An id that is not a valid key skips the member lookup but can still match a resource below.
  if (identidad::llave_valida(lado.equipo))
    if (const auto* c = estado.miembro_vigente(lado.equipo, t)) return "@" + c->nombre;
  if (const auto r = estado.recursos().find(lado.equipo); r != estado.recursos().end() && !r->second.quitado)
    return "@" + r->second.nombre;
  // Twelve digits cover the first 6 bytes, so keys that share them read the same.
  return "@" + a_hex(lado.equipo).substr(0, 12);
}

}  // namespace tavro::politica
