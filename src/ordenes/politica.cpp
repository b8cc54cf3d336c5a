/*
 * Builds the starting policy of a network, that is its label catalogue and first rule, and renders
 * a network's policy as text for the console. The text is assembled from the state and a given
 * time, and the small helpers word the optional settings. Only mostrar_politica reads the clock
 * and writes output.
 */
#include "ordenes/politica.hpp"

#include <fmt/format.h>

#include "consola/salida.hpp"
#include "identidad/id_equipo.hpp"
#include "identidad/tiempo.hpp"
#include "politica/textos.hpp"
#include "tavro/id_corto.hpp"

namespace tavro::ordenes {

namespace {

std::string texto_de_relays(const std::optional<ModoRelay>& relay) {
  if (!relay) return "lo decide cada equipo";
  switch (relay->tipo) {
    case ModoRelay::Tipo::predeterminado: return "los públicos del transporte";
    case ModoRelay::Tipo::ninguno: return "ninguno (solo directo)";
    // Own relays leave the switch to be listed below by URL, separated by spaces; an empty list
    // gives an empty text.
    case ModoRelay::Tipo::propios: break;
  }
  std::string r;
  for (const auto& url : relay->urls) r += (r.empty() ? "" : " ") + url;
  return r;
}

std::string texto_de_descubrimiento(std::optional<bool> d) {
  // An unset value is a third answer, distinct from false: the network imposes nothing.
  if (!d) return "lo decide cada equipo";
  return *d ? "sí" : "no";
}

std::string texto_de_version(const proto::Version& v) { return fmt::format("{}.{}.{}", v.mayor, v.menor, v.parche); }

}  // namespace

std::vector<proto::EtiquetaRed> catalogo_por_omision() {
  std::vector<proto::EtiquetaRed> c;
  // Ids follow the list order, from 1 for "servidores" to 4 for "laptops", so inserting a name in
  // the middle would renumber those after it.
  std::uint32_t id = 1;
  for (const char* nombre : {"servidores", "clientes", "oficina", "laptops"}) {
    proto::EtiquetaRed e;
    e.id = id++;
    e.nombre = nombre;
    c.push_back(std::move(e));
  }
  return c;
}

std::vector<proto::ReglaAcceso> regla_inicial() {
  // A single rule from everyone to everyone for every service.
  return {proto::ReglaAcceso{proto::Extremo::todos(), proto::Extremo::todos(), proto::ServicioRegla::todo()}};
}

std::string texto_de_regla(const proto::ReglaAcceso& regla, std::span<const proto::EtiquetaRed> catalogo,
                           const identidad::EstadoRed& estado, std::uint64_t t) {
  return fmt::format("{} → {} : {}", politica::texto_de_extremo(catalogo, estado, t, regla.desde),
                     politica::texto_de_extremo(catalogo, estado, t, regla.hacia), regla.servicio.fmt());
}

std::string texto_de_politica(const identidad::EstadoRed& estado, std::uint64_t t) {
  const auto& politica = estado.politica();
  // Having no policy differs from having one without rules, which goes on to print its settings as
  // well.
  if (!politica) return "Sin política: ningún equipo acepta conexiones entrantes de la red.\n";
  const auto& p = *politica;
  std::string r = fmt::format("Política (versión {}):\n", p.version);
  if (p.reglas.empty()) r += "  (sin reglas: nada entrante)\n";
  for (std::size_t i = 0; i < p.reglas.size(); ++i)
    r += fmt::format("  {}. {}\n", i + 1, texto_de_regla(p.reglas[i], p.etiquetas, estado, t));
  r += fmt::format("Cerrar más localmente: {}\n",
                   p.solo_cerrar_local ? "permitido («politica_local» en tavro.conf)" : "no");
  r += fmt::format("Relays: {} · descubrimiento: {}\n", texto_de_relays(p.ajustes.relay),
                   texto_de_descubrimiento(p.ajustes.descubrimiento));
  // The setting says "hide" but the line says "see", so the answer is inverted.
  r += fmt::format("Los miembros ven la lista de equipos: {}\n", p.ajustes.ocultar_equipos ? "no" : "sí");
  std::string etiquetas;
  for (const auto& e : p.etiquetas) etiquetas += (etiquetas.empty() ? "" : ", ") + e.nombre;
  r += fmt::format("Etiquetas de la red: {}\n", etiquetas.empty() ? "ninguna" : etiquetas);
  if (p.ajustes.gestionada)
    r += "Red gestionada: los miembros ven un panel mínimo y no pueden salir, cambiar de red, unirse a otra ni "
         "crear una\n";
  if (p.ajustes.version_minima)
    r += fmt::format("Versión mínima: {} (las anteriores {})\n", texto_de_version(*p.ajustes.version_minima),
                     p.ajustes.excluir_viejas ? "se cortan" : "se marcan");
  if (p.ajustes.control) {
    // A control node without a certificate in force at t shows "?" as its name, and its short id
    // still identifies it.
    const auto* c = estado.miembro_vigente(*p.ajustes.control, t);
    r += fmt::format("Nodo de control: {} ({})\n", c ? c->nombre : "?", id_corto(*p.ajustes.control));
  }
  return r;
}

void mostrar_politica(const identidad::EstadoRed& estado) {
  // The time is read once, so the rules and the control node are all resolved at the same instant.
  consola::escribir_salida(texto_de_politica(estado, identidad::ahora_unix()));
}

}  // namespace tavro::ordenes
