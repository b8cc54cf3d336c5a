/*
 * Converts a validated policy into its wire message field by field. a_documento copies the
 * identity, version, rules and labels, and calls a_ajustes only when sin_ajustes finds something
 * set. Optional settings become explicit modes, so that "not fixed by the network" stays distinct
 * from a chosen value.
 */
#include "politica/documento.hpp"

namespace tavro::politica {

namespace {

// Has to list every field that a_ajustes converts: a setting missing here would be dropped
// whenever it was the only one set.
bool sin_ajustes(const identidad::AjustesRed& a) {
  return !a.relay && !a.descubrimiento && !a.version_minima && !a.control && !a.excluir_viejas &&
         !a.ocultar_equipos && !a.gestionada;
}

// An absent relay gives Local, whereas an explicit predeterminado gives PorOmision; the two must
// not be merged.
proto::ModoRelayRed codigo_de_relay(const std::optional<ModoRelay>& relay) {
  if (!relay) return proto::ModoRelayRed::Local;
  switch (relay->tipo) {
    case ModoRelay::Tipo::predeterminado: return proto::ModoRelayRed::PorOmision;
    case ModoRelay::Tipo::ninguno: return proto::ModoRelayRed::Ninguno;
    case ModoRelay::Tipo::propios: return proto::ModoRelayRed::Propios;
  }
  return proto::ModoRelayRed::Local;
}

proto::Ajustes a_ajustes(const identidad::AjustesRed& a) {
  proto::Ajustes r;
  r.relay_modo = codigo_de_relay(a.relay);
  // Propios can only come from a relay that is present, so the dereference is valid; the other
  // modes carry no URLs.
  if (r.relay_modo == proto::ModoRelayRed::Propios) r.relays = a.relay->urls;
  // Three states: unset gives Local, true gives Si and false gives No.
  r.descubrimiento = !a.descubrimiento   ? proto::ModoDescubrimiento::Local
                     : *a.descubrimiento ? proto::ModoDescubrimiento::Si
                                         : proto::ModoDescubrimiento::No;
  r.version_minima = a.version_minima;
  r.excluir_viejas = a.excluir_viejas;
  r.ocultar_equipos = a.ocultar_equipos;
  r.gestionada = a.gestionada;
  if (a.control) r.control.assign(a.control->begin(), a.control->end());
  return r;
}

}  // namespace

proto::Politica a_documento(const identidad::PoliticaRed& politica, const identidad::Bytes32& id_red) {
  proto::Politica p;
  p.id_red.assign(id_red.begin(), id_red.end());
  p.version = politica.version;
  p.solo_cerrar_local = politica.solo_cerrar_local;
  p.reglas.reserve(politica.reglas.size());
  for (const auto& regla : politica.reglas) p.reglas.push_back(regla.a_regla());
  p.etiquetas = politica.etiquetas;
  if (!sin_ajustes(politica.ajustes)) p.ajustes = a_ajustes(politica.ajustes);
  return p;
}

}  // namespace tavro::politica
