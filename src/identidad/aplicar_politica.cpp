// La política de acceso con los ajustes de la red: solo la firma la raíz.

#include <fmt/format.h>

#include <algorithm>

#include "identidad/estado.hpp"
#include "identidad/firma.hpp"
#include "identidad/reglas.hpp"
#include "proto/catalogo.hpp"

namespace tavro::identidad {

namespace {

// The limit is inclusive: 256 rules pass, and 257 are refused before any of them is converted.
constexpr std::size_t MAXIMO_REGLAS = 256;

// Refuses bad settings instead of correcting them, and works on a local result, so an error leaves
// nothing half set.
Resultado<AjustesRed> validar_ajustes(const proto::Ajustes& a) {
  AjustesRed r;
  using proto::ModoDescubrimiento;
  using proto::ModoRelayRed;
  // Del cable llega cualquier número: solo valen los que tienen nombre.
  const auto relay = static_cast<std::int32_t>(a.relay_modo);
  const auto descubrimiento = static_cast<std::int32_t>(a.descubrimiento);
  // Local and Propios are taken as the two ends of the range, so a mode numbered past Propios is
  // refused until this bound moves.
  if (relay < static_cast<std::int32_t>(ModoRelayRed::Local) || relay > static_cast<std::int32_t>(ModoRelayRed::Propios))
    return Error::mensaje("modo de relay desconocido");
  if (descubrimiento < static_cast<std::int32_t>(ModoDescubrimiento::Local) ||
      descubrimiento > static_cast<std::int32_t>(ModoDescubrimiento::No))
    return Error::mensaje("descubrimiento inválido");
  // An empty key means no control node. The check must come before a_bytes32, which pads short
  // input with zeros and cuts long input without an error.
  if (!a.control.empty()) {
    if (auto c = comprobar_llave(a.control); !c) return std::move(c).error().contexto("nodo de control inválido");
    r.control = a_bytes32(std::span<const std::uint8_t>(a.control));
  }
  // With Propios, 0 or 9 relays fail and 8 pass; in the other modes a list is an error, not
  // ignored.
  if (a.relay_modo == ModoRelayRed::Propios) {
    if (a.relays.empty() || a.relays.size() > 8) return Error::mensaje("entre 1 y 8 relays");
  } else if (!a.relays.empty()) {
    return Error::mensaje("relays sin el modo «propios»");
  }
  if (a.relay_modo != ModoRelayRed::Local) {
    TAVRO_PROBAR(auto modo, ModoRelay::desde_ajustes(a.relay_modo, a.relays));
    r.relay = std::move(modo);
  }
  // Local leaves the field at its default, so only an explicit choice writes true or false.
  if (a.descubrimiento != ModoDescubrimiento::Local) r.descubrimiento = a.descubrimiento == ModoDescubrimiento::Si;
  r.version_minima = a.version_minima;
  r.excluir_viejas = a.excluir_viejas;
  r.ocultar_equipos = a.ocultar_equipos;
  r.gestionada = a.gestionada;
  return r;
}

}  // namespace

// Returns an error for a refused policy, false for a valid one that is not newer, and true once it
// is stored. The member is assigned last, so every earlier exit keeps the old policy.
Resultado<bool> EstadoRed::aplicar_politica(const proto::Firmado& f) {
  if (!es_raiz(f.firmante)) return Error::no_autorizado("la política solo la firma la raíz");
  TAVRO_PROBAR(auto p, decodificar_cuerpo<proto::Politica>(f));
  TAVRO_COMPROBAR(comprobar_id_red(p.id_red, id_red_));
  if (p.reglas.size() > MAXIMO_REGLAS) return Error::mensaje(fmt::format("más de {} reglas", MAXIMO_REGLAS));
  std::vector<proto::ReglaAcceso> reglas;
  reglas.reserve(p.reglas.size());
  for (const auto& regla : p.reglas) {
    TAVRO_PROBAR(auto r, proto::ReglaAcceso::desde_regla(regla));
    reglas.push_back(std::move(r));
  }
  TAVRO_COMPROBAR(proto::comprobar_catalogo(p.etiquetas));
  // Captures the policy by reference, so it has to run before the tags are moved out below. With
  // catalogue ids 1 and 2, a rule naming tag 3 rejects the whole policy.
  const auto en_catalogo = [&](const proto::Extremo& e) -> Hecho {
    if (e.tipo != proto::Extremo::Tipo::Etiqueta) return {};
    const bool esta = std::any_of(p.etiquetas.begin(), p.etiquetas.end(),
                                  [&](const proto::EtiquetaRed& c) { return c.id == e.etiqueta; });
    if (esta) return {};
    return Error::mensaje(fmt::format("una regla usa la etiqueta #{}, que no está en el catálogo", e.etiqueta));
  };
  for (const auto& r : reglas) {
    TAVRO_COMPROBAR(en_catalogo(r.desde));
    TAVRO_COMPROBAR(en_catalogo(r.hacia));
  }
  // A policy without settings stores these defaults; the previous policy's settings are not
  // carried over.
  AjustesRed ajustes;
  if (p.ajustes) {
    TAVRO_PROBAR(ajustes, validar_ajustes(*p.ajustes));
  }
  if (politica_ && !es_mas_nueva(p.version, f, politica_->version, politica_->firmado, raiz_)) return false;
  // The signed form is kept too, because the next call compares against it.
  politica_ = PoliticaRed{p.version, std::move(reglas), std::move(p.etiquetas), p.solo_cerrar_local,
                          std::move(ajustes), f};
  return true;
}

}  // namespace tavro::identidad
