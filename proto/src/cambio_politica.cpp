/*
 * Turns the words of a network policy order into a CambioPolitica and back. analizar picks the
 * branch by the first word, checks how many words follow and builds the matching alternative,
 * leaving the longer forms to permitir, relay and version_minima. a_palabras visits the
 * alternative held and writes its words in one fixed spelling, so an accented yes comes back as
 * "si". Errors carry either the general usage text or a message specific to the suborder.
 */
#include "proto/cambio_politica.hpp"

#include "entrada_invalida.hpp"
#include "proto/numero.hpp"
#include "proto/version_texto.hpp"
#include "tavro/textos_fijos.hpp"

namespace proto {

namespace {

using tavro::textos::RELAYS_POR_OMISION;
using C = CambioPolitica;
using Resultado = ResultadoArgumentos<CambioPolitica>;

// The accented letter is spelled as its two UTF-8 bytes, so the comparison does not depend on how
// the source is encoded. An "i" followed by a combining accent does not match.
constexpr std::string_view SI_CON_TILDE = "s\xC3\xAD";

ErrorArgumentos uso() { return ErrorArgumentos::valor(uso_de_politica()); }

// "si" y "sí" son sí; "no", no; cualquier otra palabra, nada.
std::optional<bool> si_o_no(std::string_view palabra) {
  // The comparison is exact, so "Si" or "NO" gives nothing.
  if (palabra == "si" || palabra == SI_CON_TILDE) return true;
  if (palabra == "no") return false;
  return std::nullopt;
}

// Writes the form without the accent, which si_o_no also accepts, so the result can be parsed
// again.
std::string_view palabra_si_no(bool si) { return si ? "si" : "no"; }

// Takes exactly three words and parses them in order. The first failure is returned, so a rule
// with two bad parts reports the earlier one.
Resultado permitir(std::span<const std::string> args) {
  if (args.size() != 3) return uso();
  auto desde = Extremo::analizar(args[0]);
  if (!desde.ok()) return ErrorArgumentos::regla(desde.error().texto());
  auto hacia = Extremo::analizar(args[1]);
  if (!hacia.ok()) return ErrorArgumentos::regla(hacia.error().texto());
  auto servicio = ServicioRegla::analizar(args[2]);
  if (!servicio.ok()) return ErrorArgumentos::regla(servicio.error().texto());
  return C{C::Permitir{std::move(desde).valor(), std::move(hacia).valor(), std::move(servicio).valor()}};
}

// The first word alone decides: a reserved word selects a mode, and anything else makes the whole
// list relay URLs.
Resultado relay(std::span<const std::string> args) {
  if (args.empty()) return uso();
  const std::string& primera = args[0];
  std::optional<ModoRelayRed> modo;
  if (primera == RELAYS_POR_OMISION) modo = ModoRelayRed::PorOmision;
  if (primera == "no") modo = ModoRelayRed::Ninguno;
  if (primera == "local") modo = ModoRelayRed::Local;
  if (!modo) {
    // Las URLs las comprueba la orden antes de firmar.
    return C{C::Relay{ModoRelayRed::Propios, std::vector<std::string>(args.begin(), args.end())}};
  }
  // A reserved word must stand alone; "no" followed by a URL is refused and not read as a list.
  if (args.size() != 1) {
    return ErrorArgumentos::valor(unir("usa «relay ", RELAYS_POR_OMISION, "|no|local» o «relay URL…»"));
  }
  return C{C::Relay{*modo, {}}};
}

Resultado version_minima(std::span<const std::string> args) {
  // A second word is admitted just when it is "excluir"; "1.2.3 otra" ends in the error below.
  const bool con_excluir = args.size() == 2 && args[1] == "excluir";
  if (args.size() != 1 && !con_excluir) {
    return ErrorArgumentos::valor("usa «version-minima X.Y.Z [excluir]» o «version-minima no»");
  }
  // The version stays empty when the word is "no", which is how removing the minimum is expressed.
  C::VersionMinima cambio{std::nullopt, con_excluir};
  if (args[0] != "no") {
    auto version = analizar_version(args[0]);
    // This error goes up as it is, while permitir wraps the text of its own in a rule error.
    if (!version.ok()) return std::move(version).error();
    cambio.version = std::move(version).valor();
  }
  return C{std::move(cambio)};
}

}  // namespace

std::string uso_de_politica() {
  // The default relay word is inserted from the constant that relay compares with, so the help and
  // the parser cannot drift apart.
  return unir(
      "uso: tavro red politica [abierta|solo-ssh|servidor-central ETIQUETA|permitir DESDE HACIA "
      "SERVICIO|quitar N|local no|solo-cerrar\n|relay ",
      RELAYS_POR_OMISION,
      "|no|local|URL…|descubrimiento si|no|local|version-minima X.Y.Z [excluir]|no|control "
      "EQUIPO|no\n|equipos-visibles si|no|gestionada si|no|etiquetas-red NOMBRE…]");
}

Resultado CambioPolitica::analizar(std::span<const std::string> palabras) {
  if (palabras.empty()) return uso();
  const std::string& primera = palabras[0];
  // There is at least one word here, so subspan(1) is valid and may be empty. It only views the
  // caller's strings; the alternatives that keep text build their own from it.
  const auto args = palabras.subspan(1);
  const std::size_t n = args.size();

  if (primera == "abierta" || primera == "solo-ssh") {
    if (n != 0) return uso();
    if (primera == "abierta") return C{Abierta{}};
    return C{SoloSsh{}};
  }
  if (primera == "servidor-central") {
    if (n != 1) return uso();
    return C{ServidorCentral{args[0]}};
  }
  if (primera == "permitir") return permitir(args);
  if (primera == "quitar") {
    if (n != 1) return uso();
    // Checks just that the word is a number; whether a rule with that number exists is not looked
    // at here.
    const NumeroLeido numero = leer_decimal(args[0], UINT64_MAX);
    if (!numero.ok()) return ErrorArgumentos::valor("número de regla inválido");
    return C{Quitar{numero.valor}};
  }
  if (primera == "local") {
    if (n != 1) return uso();
    // The flag is solo_cerrar, so "no" gives false and "solo-cerrar" gives true.
    if (args[0] == "no") return C{Local{false}};
    if (args[0] == "solo-cerrar") return C{Local{true}};
    return ErrorArgumentos::valor("usa «local no» o «local solo-cerrar»");
  }
  if (primera == "relay") return relay(args);
  if (primera == "descubrimiento") {
    if (n != 1) return uso();
    // Tested before si_o_no, which knows only yes and no and would give nothing for "local".
    if (args[0] == "local") return C{Descubrimiento{ModoDescubrimiento::Local}};
    if (const auto si = si_o_no(args[0])) {
      return C{Descubrimiento{*si ? ModoDescubrimiento::Si : ModoDescubrimiento::No}};
    }
    return ErrorArgumentos::valor("usa «descubrimiento si|no|local»");
  }
  if (primera == "version-minima") return version_minima(args);
  if (primera == "equipos-visibles" || primera == "gestionada") {
    // Aquí el número de argumentos no da el uso general, sino el mensaje propio.
    const auto si = n == 1 ? si_o_no(args[0]) : std::nullopt;
    if (!si) return ErrorArgumentos::valor(unir("usa «", primera, " si|no»"));
    if (primera == "gestionada") return C{Gestionada{*si}};
    return C{EquiposVisibles{*si}};
  }
  if (primera == "control") {
    if (n != 1) return uso();
    // "no" is reserved for the empty value, and a_palabras writes an empty one back as "no".
    if (args[0] == "no") return C{Control{std::nullopt}};
    return C{Control{args[0]}};
  }
  if (primera == "etiquetas-red") {
    // At least one name is required, so an empty list does not come out of this parser.
    if (n == 0) return uso();
    return C{EtiquetasRed{std::vector<std::string>(args.begin(), args.end())}};
  }
  return uso();
}

std::vector<std::string> CambioPolitica::a_palabras() const {
  // One overload per alternative: adding an alternative without its overload here stops the build
  // at std::visit.
  struct Visitante {
    std::vector<std::string> operator()(const Abierta&) const { return {"abierta"}; }
    std::vector<std::string> operator()(const SoloSsh&) const { return {"solo-ssh"}; }
    std::vector<std::string> operator()(const ServidorCentral& c) const {
      return {"servidor-central", c.etiqueta};
    }
    std::vector<std::string> operator()(const Permitir& c) const {
      return {"permitir", c.desde.fmt(), c.hacia.fmt(), c.servicio.fmt()};
    }
    std::vector<std::string> operator()(const Quitar& c) const {
      return {"quitar", std::to_string(c.numero)};
    }
    std::vector<std::string> operator()(const Local& c) const {
      return {"local", c.solo_cerrar ? "solo-cerrar" : "no"};
    }
    std::vector<std::string> operator()(const Relay& c) const {
      std::vector<std::string> p{"relay"};
      // Each URL becomes a word of its own. Propios needs at least one for the result to be parsed
      // again, because analizar refuses "relay" alone.
      switch (c.modo) {
        case ModoRelayRed::Local: p.emplace_back("local"); break;
        case ModoRelayRed::PorOmision: p.emplace_back(RELAYS_POR_OMISION); break;
        case ModoRelayRed::Ninguno: p.emplace_back("no"); break;
        case ModoRelayRed::Propios: p.insert(p.end(), c.urls.begin(), c.urls.end()); break;
      }
      return p;
    }
    std::vector<std::string> operator()(const Descubrimiento& c) const {
      switch (c.modo) {
        case ModoDescubrimiento::Si: return {"descubrimiento", "si"};
        case ModoDescubrimiento::No: return {"descubrimiento", "no"};
        // Leaves the switch for the return below, so the function returns a value on every path.
        case ModoDescubrimiento::Local: break;
      }
      return {"descubrimiento", "local"};
    }
    std::vector<std::string> operator()(const VersionMinima& c) const {
      std::vector<std::string> p{"version-minima", c.version ? mostrar_version(*c.version) : "no"};
      if (c.excluir) p.emplace_back("excluir");
      return p;
    }
    std::vector<std::string> operator()(const EquiposVisibles& c) const {
      return {"equipos-visibles", std::string(palabra_si_no(c.si))};
    }
    std::vector<std::string> operator()(const Gestionada& c) const {
      return {"gestionada", std::string(palabra_si_no(c.si))};
    }
    std::vector<std::string> operator()(const Control& c) const {
      return {"control", c.equipo.value_or("no")};
    }
    std::vector<std::string> operator()(const EtiquetasRed& c) const {
      std::vector<std::string> p{"etiquetas-red"};
      p.insert(p.end(), c.nombres.begin(), c.nombres.end());
      return p;
    }
  };
  return std::visit(Visitante{}, forma);
}

}  // namespace proto
