/*
 * Turns the arguments of an invitation into checked values, decides whether a signing seed may
 * grant a set of labels, and trims the network state handed to a new device. The functions keep
 * nothing between calls: they work from the EstadoRed they receive, and those that judge validity
 * take the instant t from the caller, so one t for a whole operation keeps their answers
 * consistent. The label ids that leer_opciones resolves are the form that comprobar_alcance and
 * nombres_de_etiquetas expect.
 */
#include "ordenes/preparar_invitacion.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "identidad/firma.hpp"
#include "ordenes/opciones.hpp"
#include "proto/nombres.hpp"

namespace tavro::ordenes {

namespace {
constexpr std::uint32_t USOS_MAXIMOS = 100;
}  // namespace

std::vector<proto::EtiquetaRed> catalogo_de(const identidad::EstadoRed& estado) {
  return estado.politica() ? estado.politica()->etiquetas : std::vector<proto::EtiquetaRed>{};
}

std::string nombres_de_etiquetas(const std::vector<std::uint32_t>& ids, const std::vector<proto::EtiquetaRed>& catalogo) {
  std::string s;
  // Keeps the order of ids and any repeats: with 3 = oficina in the catalogue and no 9, the ids 3
  // and 9 give "oficina,#9".
  for (const auto id : ids) {
    if (!s.empty()) s += ",";
    const auto e = std::find_if(catalogo.begin(), catalogo.end(), [&](const auto& x) { return x.id == id; });
    s += e != catalogo.end() ? e->nombre : fmt::format("#{}", id);
  }
  return s;
}

Resultado<OpcionesInvitacion> leer_opciones(const proto::Argumentos& a, const identidad::EstadoRed& estado,
                                            std::uint64_t t) {
  OpcionesInvitacion o;
  if (const auto n = a.valor(proto::Opcion::Nombre)) {
    if (!proto::nombre_valido(*n, 63)) return Error::mensaje(NOMBRE_INVALIDO, Categoria::entrada_invalida);
    // A name blocks the invitation while its holder is current at t; a member whose certificate no
    // longer counts leaves the name free for reuse.
    for (const auto& [equipo, cert] : estado.miembros())
      if (cert.nombre == *n && estado.miembro_vigente(equipo, t))
        return Error::mensaje(fmt::format("el nombre «{}» ya está en uso", *n), Categoria::entrada_invalida);
    o.nombre = std::string(*n);
  }
  TAVRO_PROBAR(o.etiquetas, etiquetas_del_catalogo(opcion_etiquetas(a), catalogo_de(estado)));
  // Without a policy this is false, so the default below is 365 days; a policy that names a
  // control node shortens it to 30.
  const bool con_control = estado.politica() && estado.politica()->ajustes.control.has_value();
  TAVRO_PROBAR(o.dias, opcion_dias(a, con_control ? 30 : 365));
  TAVRO_PROBAR(o.segundos, opcion_caduca(a.valor(proto::Opcion::Caduca).value_or("10m")));
  TAVRO_PROBAR(o.usos, opcion_usos(a, 1));
  if (o.usos < 1 || o.usos > USOS_MAXIMOS)
    return Error::mensaje("los usos deben estar entre 1 y 100", Categoria::entrada_invalida);
  // Two devices admitted through one invitation would otherwise share the fixed name.
  if (o.nombre && o.usos > 1)
    return Error::mensaje("con --nombre la invitación es de un solo uso", Categoria::entrada_invalida);
  o.aprobar = a.tiene(proto::Opcion::Aprobar);
  TAVRO_PROBAR(o.puerto, opcion_puerto(a, 0));
  return o;
}

Hecho comprobar_alcance(const identidad::EstadoRed& estado, const Secreto& semilla,
                        const std::vector<std::uint32_t>& etiquetas, std::uint64_t t) {
  // The seed must hold at least 32 bytes, since the span takes that length without consulting its
  // size.
  const auto publica = identidad::publica_de_semilla(std::span<const std::uint8_t, 32>(semilla.data(), 32));
  if (publica == estado.raiz()) return {};
  const auto* admin = estado.admin_vigente(publica, t);
  if (!admin) return Error::con_codigo("tu certificado de admin no es vigente", 2);
  if (admin->etiquetas.empty()) return {};
  // all_of is true for an empty list, hence the separate test: an administrator limited to label 3
  // may grant {3}, but neither {1,3} nor an empty set.
  const bool dentro = !etiquetas.empty() && std::all_of(etiquetas.begin(), etiquetas.end(), [&](std::uint32_t e) {
    return std::find(admin->etiquetas.begin(), admin->etiquetas.end(), e) != admin->etiquetas.end();
  });
  if (!dentro) return Error::con_codigo("esas etiquetas están fuera de tu alcance de administrador", 2);
  return {};
}

proto::Estado estado_para(const identidad::EstadoRed& e, const identidad::Bytes32& nuevo,
                          const std::optional<identidad::Bytes32>& propio, std::uint64_t t) {
  std::set<identidad::Bytes32> quedan{nuevo};
  bool alguno = false;
  if (propio && e.miembro_vigente(*propio, t)) {
    quedan.insert(*propio);
    alguno = true;
  }
  if (e.politica() && e.politica()->ajustes.control && e.miembro_vigente(*e.politica()->ajustes.control, t)) {
    quedan.insert(*e.politica()->ajustes.control);
    alguno = true;
  }
  auto m = e.a_mensaje();
  // With neither certificate left, the newcomer would know no other member to learn the rest from,
  // so nothing is trimmed.
  if (!alguno) return m;
  std::set<proto::Bytes> fuera;
  for (const auto& [equipo, cert] : e.miembros())
    if (!quedan.count(equipo)) fuera.insert(cert.firmado.a_bytes());
  // Matching on the serialized bytes of member certificates leaves the other kinds of signed
  // declaration in place.
  std::erase_if(m.declaraciones, [&](const proto::Firmado& f) { return fuera.count(f.a_bytes()) > 0; });
  return m;
}

}  // namespace tavro::ordenes
