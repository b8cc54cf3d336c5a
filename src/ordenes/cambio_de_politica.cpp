/*
 * Edits a working copy of the network policy according to one parsed change and returns the text
 * that describes it. politica_de_trabajo supplies the copy, and aplicar_cambio picks the overload
 * of Aplicar that matches the form held in the change. Each overload writes straight into the
 * copy, so the caller must use it only after a success. Names are resolved to ids or keys through
 * the network state, which is read and never changed here.
 */
#include "ordenes/comunes.hpp"
#include "ordenes/cambio_de_politica.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "ordenes/ayudantes.hpp"
#include "ordenes/politica.hpp"
#include "proto/catalogo.hpp"
#include "proto/nombres.hpp"

namespace tavro::ordenes {

namespace {

using proto::CambioPolitica;
using proto::Extremo;
using proto::ReglaAcceso;
using proto::ServicioRegla;

// The refusal text for relays spells out the 8, so both have to change together.
constexpr std::size_t MAXIMO_RELAYS = 8;

// Gives the refusals worded in this code the invalid-input category; errors from the lookups, the
// relay parser and the catalogue check keep their own.
Error rechazo(std::string texto) { return Error::mensaje(std::move(texto), Categoria::entrada_invalida); }

Error etiqueta_que_falta(std::string_view nombre) {
  return rechazo(
      fmt::format("la etiqueta «{0}» no existe en la red (se añade con «tavro red politica etiquetas-red {0}»)", nombre));
}

// Rebuilds the command words from the change, for the forms whose words are description enough.
std::string palabras_de(const CambioPolitica& cambio) { return unir(cambio.a_palabras(), " "); }

// Visitor over the forms of a change. It only borrows its references, so it must not outlive the
// call that builds it. The operators are const yet can edit the policy, because p is a reference
// to it. std::visit needs an overload for every form: a new form without one does not compile.
struct Aplicar {
  identidad::PoliticaRed& p;
  const CambioPolitica& cambio;
  const identidad::EstadoRed& estado;
  std::uint64_t t;

  Resultado<std::string> operator()(const CambioPolitica::Abierta&) const {
    // The assignment drops all earlier rules, as it does in the next two forms; only Permitir and
    // Quitar work on the existing list.
    p.reglas = {ReglaAcceso{Extremo::todos(), Extremo::todos(), ServicioRegla::todo()}};
    return palabras_de(cambio);
  }
  Resultado<std::string> operator()(const CambioPolitica::SoloSsh&) const {
    // Each rule carries one service, so SSH (TCP, range 22 to 22) and ICMP take two rules.
    p.reglas = {ReglaAcceso{Extremo::todos(), Extremo::todos(), ServicioRegla::tcp({proto::RangoPuertos{22, 22}})},
                ReglaAcceso{Extremo::todos(), Extremo::todos(), ServicioRegla::icmp()}};
    return palabras_de(cambio);
  }
  Resultado<std::string> operator()(const CambioPolitica::ServidorCentral& c) const {
    const auto e = std::find_if(p.etiquetas.begin(), p.etiquetas.end(),
                                [&](const proto::EtiquetaRed& x) { return x.nombre == c.etiqueta; });
    if (e == p.etiquetas.end()) return etiqueta_que_falta(c.etiqueta);
    // The rule keeps the label's id, not its name. The lookup comes before the assignment, so an
    // unknown label leaves the old rules in place.
    p.reglas = {ReglaAcceso{Extremo::todos(), Extremo::de_etiqueta(e->id), ServicioRegla::todo()}};
    return palabras_de(cambio);
  }
  Resultado<std::string> operator()(const CambioPolitica::Permitir& c) const {
    TAVRO_PROBAR(const auto desde, buscar_equipo_o_recurso(estado, p.etiquetas, c.desde));
    // Cualquier recurso que el estado recuerde, también uno quitado: su id
    // nunca es el origen de una conexión.
    if (desde.tipo == Extremo::Tipo::Equipo && estado.recursos().count(desde.equipo))
      return rechazo("un recurso no inicia conexiones por la red: solo puede ir en «hacia»");
    TAVRO_PROBAR(const auto hacia, buscar_equipo_o_recurso(estado, p.etiquetas, c.hacia));
    const ReglaAcceso regla{desde, hacia, c.servicio};
    // Only an equal rule counts as a duplicate. The new one goes at the end, so the numbers of the
    // existing rules do not move.
    if (std::find(p.reglas.begin(), p.reglas.end(), regla) != p.reglas.end()) return rechazo("esa regla ya está");
    p.reglas.push_back(regla);
    return "permitir " + texto_de_regla(regla, p.etiquetas, estado, t);
  }
  Resultado<std::string> operator()(const CambioPolitica::Quitar& c) const {
    // Numbers start at 1: with three rules, 1 to 3 are valid and 3 is index 2. Zero must be
    // refused first, since subtracting 1 from it would not give a valid index.
    if (c.numero == 0 || c.numero > p.reglas.size())
      return rechazo(fmt::format("no hay regla {} («tavro red politica» las numera)", c.numero));
    const auto it = p.reglas.begin() + static_cast<std::ptrdiff_t>(c.numero - 1);
    // The text is built before erasing, because erase invalidates the iterator. Later rules then
    // move down: after removing 2 of 3, the old rule 3 is number 2.
    std::string texto = "quitar " + texto_de_regla(*it, p.etiquetas, estado, t);
    p.reglas.erase(it);
    return texto;
  }
  Resultado<std::string> operator()(const CambioPolitica::Local& c) const {
    p.solo_cerrar_local = c.solo_cerrar;
    return palabras_de(cambio);
  }
  Resultado<std::string> operator()(const CambioPolitica::Relay& c) const {
    switch (c.modo) {
      // Local leaves the setting absent, whereas PorOmision and Ninguno each store a value, so the
      // three stay distinguishable.
      case proto::ModoRelayRed::Local: p.ajustes.relay.reset(); break;
      case proto::ModoRelayRed::PorOmision: p.ajustes.relay = ModoRelay::predeterminado(); break;
      case proto::ModoRelayRed::Ninguno: p.ajustes.relay = ModoRelay::ninguno(); break;
      case proto::ModoRelayRed::Propios: {
        if (c.urls.empty() || c.urls.size() > MAXIMO_RELAYS) return rechazo("entre 1 y 8 relays");
        // The addresses are parsed into a separate value, so a refused one leaves the previous
        // relay setting untouched.
        TAVRO_PROBAR(auto modo, ModoRelay::desde_ajustes(proto::ModoRelayRed::Propios, c.urls));
        p.ajustes.relay = std::move(modo);
        break;
      }
    }
    return palabras_de(cambio);
  }
  Resultado<std::string> operator()(const CambioPolitica::Descubrimiento& c) const {
    // Three states in one optional: absent, true and false. Local is not the same as No.
    switch (c.modo) {
      case proto::ModoDescubrimiento::Local: p.ajustes.descubrimiento.reset(); break;
      case proto::ModoDescubrimiento::Si: p.ajustes.descubrimiento = true; break;
      case proto::ModoDescubrimiento::No: p.ajustes.descubrimiento = false; break;
    }
    return palabras_de(cambio);
  }
  Resultado<std::string> operator()(const CambioPolitica::VersionMinima& c) const {
    p.ajustes.version_minima = c.version;
    // Sin versión mínima no hay nada que excluir: dejarlo puesto haría que
    // una red sin ajustes firmara ajustes.
    p.ajustes.excluir_viejas = c.version && c.excluir;
    return palabras_de(cambio);
  }
  Resultado<std::string> operator()(const CambioPolitica::EquiposVisibles& c) const {
    // The stored flag is the opposite of the one in the command: visible yes is saved as hide
    // false.
    p.ajustes.ocultar_equipos = !c.si;
    return palabras_de(cambio);
  }
  Resultado<std::string> operator()(const CambioPolitica::Gestionada& c) const {
    p.ajustes.gestionada = c.si;
    return palabras_de(cambio);
  }
  Resultado<std::string> operator()(const CambioPolitica::Control& c) const {
    if (!c.equipo) {
      p.ajustes.control.reset();
    } else {
      // A well-formed id is accepted even if no member holds it, so control can point to a device
      // that is not in the network.
      TAVRO_PROBAR(const auto llave, buscar_equipo(estado, *c.equipo));
      p.ajustes.control = llave;
    }
    return palabras_de(cambio);
  }
  Resultado<std::string> operator()(const CambioPolitica::EtiquetasRed& c) const {
    for (const auto& nombre : c.nombres) {
      if (!proto::nombre_valido(nombre, 32))
        return rechazo(fmt::format("«{}» no es un nombre de etiqueta válido: usa a-z, 0-9 y guiones", nombre));
      // The search covers labels added earlier in this same loop, so a name repeated within one
      // command is refused the second time.
      if (std::any_of(p.etiquetas.begin(), p.etiquetas.end(),
                      [&](const proto::EtiquetaRed& e) { return e.nombre == nombre; }))
        return rechazo(fmt::format("la etiqueta «{}» ya existe", nombre));
      // The new id is the highest plus one and gaps are not filled: with 1, 2 and 5 the next is 6,
      // so a rule that still mentioned 3 would not end up meaning the new label.
      std::uint32_t mayor = 0;
      for (const auto& e : p.etiquetas) mayor = std::max(mayor, e.id);
      // One more than UINT32_MAX would wrap round to 0.
      if (mayor == UINT32_MAX) return rechazo("catálogo lleno");
      proto::EtiquetaRed nueva;
      nueva.id = mayor + 1;
      nueva.nombre = nombre;
      p.etiquetas.push_back(std::move(nueva));
    }
    // The catalogue is checked as a whole once all the names are in.
    TAVRO_COMPROBAR(proto::comprobar_catalogo(p.etiquetas));
    return "etiquetas añadidas: " + unir(c.nombres, ", ");
  }
};

}  // namespace

identidad::PoliticaRed politica_de_trabajo(const identidad::EstadoRed& estado) {
  if (estado.politica()) return *estado.politica();
  identidad::PoliticaRed p;
  p.etiquetas = catalogo_por_omision();
  return p;
}

Resultado<std::string> aplicar_cambio(identidad::PoliticaRed& politica, const proto::CambioPolitica& cambio,
                                      const identidad::EstadoRed& estado, std::uint64_t t) {
  // t is used only to write rules as text; the name lookups take the current time on their own.
  return std::visit(Aplicar{politica, cambio, estado, t}, cambio.forma);
}

}  // namespace tavro::ordenes
