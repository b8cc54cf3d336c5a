/*
 * Handles one side of a rule, which is everyone, a label or a machine, in its different forms.
 * Typed text becomes an ExtremoEscrito, where labels and machines are still names. A Selector from
 * a message becomes an Extremo, where a label is a number and a machine is its key, and a_selector
 * goes the other way. coincide then tests a machine's key and labels against that resolved form.
 */
#include "proto/extremo.hpp"

#include <algorithm>

#include "entrada_invalida.hpp"
#include "proto/nombres.hpp"
#include "proto/texto.hpp"
#include "tavro/unicode.hpp"

namespace proto {

std::string ExtremoEscrito::fmt() const {
  switch (tipo) {
    case Tipo::Todos: return "*";
    case Tipo::Etiqueta: return nombre;
    case Tipo::Equipo: break;
  }
  return unir("@", nombre);
}

tavro::Resultado<ExtremoEscrito> Extremo::analizar(std::string_view texto) {
  const std::string_view t = tavro::unicode::recortar(texto);
  if (t == "*") return ExtremoEscrito::todos();
  if (t == "@") return entrada_invalida("falta el nombre del equipo tras «@»");
  // The name after "@" is not checked here, whereas a label must pass nombre_valido.
  if (t.starts_with('@')) return ExtremoEscrito::equipo(std::string(t.substr(1)));
  if (nombre_valido(t, 32)) return ExtremoEscrito::etiqueta(std::string(t));
  return entrada_invalida("«", t, "» no es un selector válido (usa «*», «etiqueta» o «@equipo»)");
}

bool Extremo::coincide(std::span<const std::uint8_t> llave,
                       std::span<const std::uint32_t> etiquetas) const {
  switch (tipo) {
    case Tipo::Todos: return true;
    case Tipo::Etiqueta: return std::find(etiquetas.begin(), etiquetas.end(), etiqueta) != etiquetas.end();
    case Tipo::Equipo: break;
  }
  // This form of std::equal compares lengths too, so a key of another size gives false instead of
  // reading past the end.
  return std::equal(llave.begin(), llave.end(), equipo.begin(), equipo.end());
}

tavro::Resultado<Extremo> Extremo::desde_selector(const Selector& selector) {
  switch (selector.lado.tipo()) {
    case TipoLado::Todos: return todos();
    case TipoLado::Etiqueta: return de_etiqueta(selector.lado.de<TipoLado::Etiqueta>());
    case TipoLado::Equipo: {
      const Bytes& bytes = selector.lado.de<TipoLado::Equipo>();
      Llave llave{};
      // Llave has a fixed size, so the length is checked before the copy, which would otherwise
      // overrun it or leave zeros.
      if (bytes.size() != llave.size()) return datos_invalidos("equipo con bytes inválidos (se esperan 32)");
      std::copy(bytes.begin(), bytes.end(), llave.begin());
      return de_equipo(llave);
    }
    // A side left unset is an error and is never taken as everyone.
    case TipoLado::Ninguno: break;
  }
  return datos_invalidos("lado de regla de una forma desconocida");
}

Selector Extremo::a_selector() const {
  Selector s;
  switch (tipo) {
    case Tipo::Todos: s.lado.poner<TipoLado::Todos>(); break;
    case Tipo::Etiqueta: s.lado.poner<TipoLado::Etiqueta>(etiqueta); break;
    case Tipo::Equipo:
      s.lado.poner<TipoLado::Equipo>(equipo.begin(), equipo.end());
      break;
  }
  return s;
}

}  // namespace proto
