/*
 * Keeps the monitor's state, the disk, the network process and the system in step.
 * `recargar_estado` merges the state on disk into memory, prunes and renews certificates, sends
 * the network process the declarations it does not know yet, and then calls `aplicar_cambios`.
 * That function also runs after a batch from the network; it refreshes the firewall, the gateway
 * and the names, writes the differences to the audit, and may leave a pending decision to exit,
 * change network or restart. What was already reported or sent is remembered in `Monitor` and
 * `Supervision`, so it is not repeated.
 */
#include "tunel/monitor/cambios.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "auditoria/auditoria.hpp"
#include "canal/lotes.hpp"
#include "identidad/codificacion.hpp"
#include "identidad/declaracion.hpp"
#include "identidad/emision.hpp"
#include "identidad/firma.hpp"
#include "identidad/renovacion.hpp"
#include "kit/reloj.hpp"
#include "registro/capas.hpp"
#include "tavro/id_corto.hpp"
#include "tavro/ruta.hpp"
#include "tunel/monitor/estado_en_disco.hpp"

namespace tavro::monitor {

namespace {

constexpr std::string_view DESTINO = "tavro::tunel::monitor";
// Added to the current time to give the deadline stored with a pending decision.
constexpr auto PLAZO_DE_LA_ACCION = std::chrono::seconds(5);

// Las renovaciones del nodo de control; devuelve los nombres renovados.
std::vector<std::string> renovar(Supervision& s, std::uint64_t ahora) {
  auto& m = s.monitor;
  std::vector<std::string> renovados;
  // A machine without a control key renews nothing, and the caller takes the empty list as no work
  // done.
  if (!m.llave_control || m.llave_control->size() != 32) return renovados;
  const std::span<const std::uint8_t, 32> semilla(m.llave_control->data(), 32);
  const auto publica = identidad::publica_de_semilla(semilla);
  std::optional<std::vector<std::uint32_t>> alcance;
  // These starting values are those of the root key: no tag scope and no ceiling on the new expiry
  // date.
  std::uint64_t limite = UINT64_MAX;
  if (publica != m.estado.raiz()) {
    const auto* admin = m.estado.admin_vigente(publica, ahora);
    // A delegated admin needs a valid certificate with permission over members. Its own tags then
    // bound which members it renews, and its own expiry is passed as the limit.
    if (!admin || !admin->puede(identidad::ACCION_MIEMBROS)) return renovados;
    alcance = admin->etiquetas;
    limite = admin->caduca;
  }
  // The span points into `alcance`, which therefore has to outlive the loop. An empty optional
  // means no scope limit, which differs from an empty list of tags.
  std::optional<std::span<const std::uint32_t>> vista;
  if (alcance) vista = std::span<const std::uint32_t>(*alcance);
  for (const auto& r : identidad::renovaciones_pendientes(m.estado, ahora, vista, limite)) {
    // The renewal repeats the machine, name, tags and IPv4 of the old certificate and changes just
    // the expiry date.
    identidad::PeticionMiembro p{r.certificado.equipo, r.certificado.nombre, r.certificado.etiquetas,
                                 r.certificado.ipv4, r.caduca_nueva};
    auto emitido = identidad::emitir_miembro(m.estado, semilla, p);
    if (!emitido.ok()) {
      TAVRO_AVISO("tavro::gestion", fmt::format("no se pudo renovar: {}", emitido.error().texto()),
                  registro::campo("equipo", r.certificado.nombre));
      // One failed renewal does not hold back the others, and its name stays out of the audit
      // line.
      continue;
    }
    renovados.push_back(r.certificado.nombre);
  }
  return renovados;
}

// Compares position by position, so the same resources in another order count as a change and are
// sent again.
bool mismos_recursos(const std::vector<proto::RecursoVisto>& a, const std::vector<proto::RecursoVisto>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || a[i].estado != b[i].estado || a[i].ipv6 != b[i].ipv6) return false;
  return true;
}

// Los recursos que este equipo sirve de pasarela, como los ve el proceso de red.
std::vector<proto::RecursoVisto> recursos_vistos(const Monitor& m) {
  std::vector<proto::RecursoVisto> r;
  if (!m.pasarela) return r;
  for (const auto& e : m.pasarela->entradas()) {
    proto::RecursoVisto v;
    v.id.assign(e.id.begin(), e.id.end());
    // An entry with no interfaces is reported as not checked yet; with at least one, as
    // responding.
    v.estado = e.interfaces.empty() ? proto::EstadoRecurso::SinComprobar : proto::EstadoRecurso::Responde;
    r.push_back(std::move(v));
  }
  return r;
}

}  // namespace

// Describes the step from one snapshot to the next without changing either. Revocations come
// first, then arrivals and renames, departures, policy and domain.
std::vector<std::string> textos_de_cambios(const EquiposVigentes& antes, const EquiposVigentes& ahora,
                                           const identidad::EstadoRed& estado) {
  std::vector<std::string> t;
  for (const auto& id : ahora.revocados) {
    if (antes.revocados.contains(id)) continue;
    // The name is looked up in the earlier snapshot, then among the admins; a revoked id found in
    // neither is shown with a question mark.
    std::string nombre = "?";
    if (auto it = antes.miembros.find(id); it != antes.miembros.end()) nombre = it->second;
    else if (auto a = estado.admins().find(id); a != estado.admins().end()) nombre = "admin " + a->second.nombre;
    t.push_back(fmt::format("revocado «{}» ({})", nombre, id_corto(id)));
  }
  // An id absent before is an arrival; one present under another name is a rename. With `a` before
  // and `b` now, the line reads «a» ahora se llama «b».
  for (const auto& [id, nombre] : ahora.miembros) {
    auto it = antes.miembros.find(id);
    if (it == antes.miembros.end()) t.push_back(fmt::format("alta «{}» ({})", nombre, id_corto(id)));
    else if (it->second != nombre) t.push_back(fmt::format("«{}» ahora se llama «{}»", it->second, nombre));
  }
  // Revoked machines are skipped here because the first loop has already reported them.
  for (const auto& [id, nombre] : antes.miembros)
    if (!ahora.miembros.contains(id) && !ahora.revocados.contains(id))
      t.push_back(fmt::format("baja «{}» ({}): su certificado ya no es vigente", nombre, id_corto(id)));
  if (ahora.politica != antes.politica) t.push_back(fmt::format("política v{} aplicada", ahora.politica));
  if (ahora.dominio != antes.dominio) t.push_back(fmt::format("dominio «{}» → «{}»", antes.dominio, ahora.dominio));
  return t;
}

// Brings the system into line with the state in memory, then decides whether this run can go on.
void aplicar_cambios(Supervision& s) {
  auto& m = s.monitor;
  const auto ahora = ahora_unix();
  // Without a gateway the firewall still gets its policy, with an empty plan.
  pasarela::PlanPasarela plan;
  if (m.pasarela) plan = m.pasarela->calcular(m.estado, s.equipo_propio, ahora);
  if (m.cortafuegos) {
    // Forwarding is renewed after the new policy has been accepted. If that fails, the error is
    // logged and the names and the audit are still updated.
    if (auto r = m.cortafuegos->aplicar_politica(m.estado, s.equipo_propio, ahora, plan); !r.ok())
      TAVRO_AVISO(DESTINO, fmt::format("no se pudo actualizar el cortafuegos: {}", r.error().texto()));
    else if (m.pasarela)
      m.pasarela->activar_reenvio();
  }
  if (m.nombres) m.nombres->actualizar(m.estado, ahora);

  auto nuevos = equipos_vigentes(m.estado, ahora);
  for (const auto& texto : textos_de_cambios(m.vigentes, nuevos, m.estado))
    auditoria::anotar(s.configuracion.auditoria, texto);
  // Replaced after the comparison, so the next call reports just what changes from here on.
  m.vigentes = std::move(nuevos);

  if (s.pendiente) return;  // la primera decisión se queda
  const auto plazo = kit::ahora(s.ejecutor) + PLAZO_DE_LA_ACCION;
  const auto situacion = situacion_de_equipo(m.estado, s.equipo_propio, ahora);
  // The checks go from most to least decisive: no longer belonging to the network, then a rotated
  // network, then a new address. The first that applies sets the decision.
  if (situacion != SituacionEquipo::EnLaRed) {
    s.pendiente = Pendiente{Salir{situacion}, plazo};
    return;
  }
  auto rotada = cambiar_a_red_rotada(s.configuracion, s.equipo_propio, m.estado);
  if (!rotada.ok()) {
    TAVRO_AVISO(DESTINO, fmt::format("no se pudo cambiar a la red nueva: {}", rotada.error().texto()));
    // With no decision stored, a later call tries the change again.
    return;
  }
  if (*rotada) {
    s.pendiente = Pendiente{CambiarRed{std::move(**rotada)}, plazo};
    return;
  }
  const auto tabla = m.estado.tabla_ipv4(ahora);
  std::optional<std::uint32_t> ipv4;
  if (auto it = tabla.find(s.equipo_propio); it != tabla.end()) ipv4 = it->second;
  // Compared with the address at launch, not the last one seen. Gaining or losing an address
  // counts as well, since an empty optional differs from one with a value.
  if (ipv4 != s.ipv4_al_lanzar) {
    TAVRO_INFO(DESTINO, "la IPv4 asignada a este equipo cambió: se arranca de nuevo con ella");
    s.pendiente = Pendiente{Reiniciar{}, plazo};
  }
}

// Returns false when an order cannot be sent to the network process. Problems with the state on
// disk are logged and the work goes on with what is in memory.
kit::Tarea<bool> recargar_estado(Supervision& s) {
  auto& m = s.monitor;
  const auto& c = s.configuracion;
  const auto ahora = ahora_unix();

  auto leido = identidad::leer_estado(c.estado, ahora);
  if (!leido.ok()) {
    TAVRO_AVISO(DESTINO, fmt::format("no se pudo releer el estado: {}", leido.error().texto()));
  } else if (!*leido || (*leido)->raiz() != m.estado.raiz()) {
    TAVRO_AVISO(DESTINO, "el estado en disco falta o es de otra red: se ignora",
                registro::campo("ruta", texto_de_ruta(c.estado)));
  } else {
    // The declarations on disk are merged into memory instead of replacing it, so those that
    // arrived over the network and are not on disk yet are kept.
    std::vector<proto::Firmado> suyas;
    for (const auto* f : (*leido)->declaraciones_vigentes()) suyas.push_back(*f);
    m.estado.aplicar_declaraciones(std::move(suyas), ahora);
    // If the two still differ after the merge, memory holds something the file lacks, and the file
    // is rewritten.
    if ((*leido)->codificar() != m.estado.codificar()) guardar_estado(c, m.estado, ahora);
  }

  if (const auto podados = m.estado.podar_caducados(ahora); podados > 0) {
    TAVRO_INFO(DESTINO, "certificados caducados podados del estado", registro::campo("podados", podados));
    guardar_estado(c, m.estado, ahora);
  }

  if (const auto renovados = renovar(s, ahora); !renovados.empty()) {
    guardar_estado(c, m.estado, ahora);
    std::string lista;
    for (const auto& n : renovados) lista += (lista.empty() ? "" : ", ") + n;
    auditoria::anotar(c.auditoria, fmt::format("renovados por el nodo de control: {}", lista));
  }

  std::vector<proto::Firmado> nuevas;
  // Compares by hash against what the network process is known to have, so the fresh renewals from
  // above are included too.
  for (const auto* f : m.estado.declaraciones_vigentes())
    if (!s.declaraciones_conocidas.contains(identidad::hash_de_declaracion(*f))) nuevas.push_back(*f);
  if (!nuevas.empty()) {
    for (auto& lote : canal::partir_en_lotes(std::move(nuevas))) {
      std::vector<identidad::Bytes32> ids;
      // The hashes are taken before the batch is moved into the order.
      for (const auto& f : lote) ids.push_back(identidad::hash_de_declaracion(f));
      proto::Orden o;
      o.orden.poner<proto::TipoOrden::Lote>().declaraciones = std::move(lote);
      if (!(co_await canal::enviar_orden(s.proceso->canal().escritor, o)).ok()) co_return false;
      // Marked as known after a successful send; a batch that failed is not counted as delivered.
      s.declaraciones_conocidas.insert(ids.begin(), ids.end());
    }
  }

  aplicar_cambios(s);

  auto vistos = recursos_vistos(m);
  // Before the first send the optional is empty, so the list goes out once even if it has no
  // resources.
  if (!s.recursos_enviados || !mismos_recursos(*s.recursos_enviados, vistos)) {
    proto::Orden o;
    o.orden.poner<proto::TipoOrden::Recursos>().recursos = vistos;
    if (!(co_await canal::enviar_orden(s.proceso->canal().escritor, o)).ok()) co_return false;
    s.recursos_enviados = std::move(vistos);
  }

  if (m.cortafuegos) {
    // Neither an empty result nor a count of zero leaves a line in the audit.
    if (const auto nuevos = m.cortafuegos->rechazos_nuevos(); nuevos && *nuevos > 0)
      auditoria::anotar(c.auditoria, fmt::format("{} paquete(s) rechazados por la política (detalle en {}: «tavro "
                                                 "rechazado»)",
                                                 *nuevos, "el registro de Tavro"));
  }
  co_return true;
}

}  // namespace tavro::monitor
