/*
 * Holds the filtering rules that do not depend on a platform: layer families, the order of
 * arbitration between filters, the checks on a filter's conditions and the translation of a
 * network event into a rejection notice. Opening a session asks a platform for an engine and wraps
 * it in `SesionWfp`; the overload without a platform uses the system's one.
 */
#include "tavro_windows/wfp.hpp"

#include <fmt/format.h>

namespace tavro::windows {

// The low bit of the enum value carries the family, so V6 layers must keep odd values and V4
// layers even ones.
bool capa_es_v6(CapaWfp c) { return (static_cast<int>(c) & 1) == 1; }
bool capa_de_entrada(CapaWfp c) { return c == CapaWfp::EntradaV4 || c == CapaWfp::EntradaV6; }
bool capa_de_salida(CapaWfp c) { return c == CapaWfp::SalidaV4 || c == CapaWfp::SalidaV6; }
bool capa_de_reenvio(CapaWfp c) { return c == CapaWfp::ReenvioV4 || c == CapaWfp::ReenvioV6; }

const char* nombre_de_capa(CapaWfp c) {
  switch (c) {
    case CapaWfp::EntradaV4: return "EntradaV4";
    case CapaWfp::EntradaV6: return "EntradaV6";
    case CapaWfp::SalidaV4: return "SalidaV4";
    case CapaWfp::SalidaV6: return "SalidaV6";
    case CapaWfp::ReenvioV4: return "ReenvioV4";
    case CapaWfp::ReenvioV6: return "ReenvioV6";
  }
  return "?";
}

void evento_de_rechazo(const ManejadorRechazo* manejador, const DatosEventoRed& d) {
  if (d.tipo != EVENTO_RECHAZO_CLASIFICACION || !d.con_rechazo || manejador == nullptr || !*manejador) return;
  EventoRechazo e;
  e.filtro = d.id_filtro;
  // The address needs both flags, because the IP version decides which of the two address fields
  // is read; without them `origen` keeps its default.
  if ((d.banderas & BANDERA_VERSION_IP) && (d.banderas & BANDERA_DIRECCION_REMOTA))
    e.origen = d.ip_v6 ? DireccionIp::v6(d.remota_v6) : DireccionIp::v4_de_numero(d.remota_v4);
  if (d.banderas & BANDERA_PROTOCOLO) e.protocolo = d.protocolo;
  if (d.banderas & BANDERA_PUERTO_LOCAL) e.puerto = d.puerto_local;
  (*manejador)(e);
}

Resultado<SesionWfp> SesionWfp::abrir(TipoSesion tipo) { return abrir(plataforma_wfp_del_sistema(), tipo); }

Resultado<SesionWfp> SesionWfp::abrir(PlataformaWfp& plataforma, TipoSesion tipo) {
  TAVRO_PROBAR(auto motor, plataforma.abrir(tipo));
  return SesionWfp(std::move(motor), tipo);
}

const char* nombre_de_subcapa(TipoSesion tipo) {
  return tipo == TipoSesion::salidas ? NOMBRE_SUBCAPA_SALIDAS : NOMBRE_SUBCAPA_POLITICA;
}

// Higher weight goes first, then block before permit, then the lower id. With equal weights, a
// block with id 9 precedes a permit with id 4.
bool antes_en_arbitraje(const FiltroWfp& a, std::uint64_t id_a, const FiltroWfp& b, std::uint64_t id_b) {
  if (a.peso != b.peso) return a.peso > b.peso;
  if (a.bloquear != b.bloquear) return a.bloquear;
  return id_a < id_b;
}

Hecho validar_filtro(const FiltroWfp& filtro) {
  const bool v6 = capa_es_v6(filtro.capa);
  for (const auto& c : filtro.condiciones) {
    if (const auto* d = std::get_if<condicion::DireccionRemota>(&c); d && d->direccion.es_v6() != v6)
      return Error::mensaje(fmt::format("la dirección {} no es de la familia de la capa {}", d->direccion.texto(),
                                        nombre_de_capa(filtro.capa)),
                            Categoria::entrada_invalida);
    const RangoPuertos* r = nullptr;
    if (const auto* p = std::get_if<condicion::PuertosLocales>(&c)) r = &p->rango;
    if (const auto* p = std::get_if<condicion::PuertosRemotos>(&c)) r = &p->rango;
    // Both ends belong to the range, so 80-80 passes as a single port while 90-80 is refused.
    if (r && r->desde > r->hasta)
      return Error::mensaje(fmt::format("rango de puertos invertido: {}-{}", r->desde, r->hasta),
                            Categoria::entrada_invalida);
  }
  return {};
}

}  // namespace tavro::windows
