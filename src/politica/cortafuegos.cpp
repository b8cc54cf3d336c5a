/*
 * Turns the state of the network into installed filters and keeps the ids needed to remove them
 * later. aplicar_politica builds a plan and compares it with the last one applied: if only
 * addresses differ it goes through aplicar_cambios, otherwise, or if that fails, through
 * aplicar_todo. Both work inside a transaction and touch aplicado_ only after the commit, so it
 * keeps describing what is installed. Rejections take a separate path: platform events reach
 * al_rechazar, which counts them in the shared registry, and rechazos_nuevos reports the increase.
 * The two meet in aplicar_todo, which publishes the ids that count as ours.
 */
#include "politica/cortafuegos.hpp"

#include <fmt/format.h>

#include "politica/interfaz.hpp"
#include "registro/capas.hpp"

namespace tavro::politica {

namespace {

namespace w = windows;

constexpr const char* DESTINO = "tavro::politica";

// Los seis filtros base, en el orden en que se añaden; los dos primeros (los
// únicos que cuentan como rechazos) pasan por `agregar_filtro`, que les pone
// la interfaz local.
w::FiltroWfp filtro_base_de_reenvio(w::CapaWfp capa, w::CondicionWfp condicion) {
  return w::FiltroWfp{capa, {std::move(condicion)}, true, 0};
}

// The result of the abort is dropped on purpose, so the caller sees the error that caused it and
// not a later one.
Hecho abortar_con(w::SesionWfp& sesion, Error error) {
  [[maybe_unused]] auto r = sesion.abortar_transaccion();
  return error;
}

// Text of an optional field for the log: protocol 6 gives "Some(6)", an absent one "None". The
// braces in unsigned{*v} make a type that would narrow fail to compile.
template <class T>
std::string opcional(const std::optional<T>& v) {
  if (!v) return "None";
  if constexpr (std::is_same_v<T, DireccionIp>)
    return "Some(" + v->texto() + ")";
  else
    return fmt::format("Some({})", unsigned{*v});
}

}  // namespace

// An empty resolver is replaced by luid_de_interfaz and a null registry by a new one. The platform
// is kept by reference, so it has to outlive this object.
Cortafuegos::Cortafuegos(std::string alias, PoliticaLocal politica_local, w::PlataformaWfp& plataforma,
                         ResolverInterfaz resolver, std::shared_ptr<RegistroRechazos> rechazos)
    : alias_(std::move(alias)),
      politica_local_(std::move(politica_local)),
      plataforma_(plataforma),
      resolver_(resolver ? std::move(resolver) : ResolverInterfaz(luid_de_interfaz)),
      rechazos_(rechazos ? std::move(rechazos) : RegistroRechazos::nuevo()) {}

// Called while plan_ is empty. As aplicar_todo clears plan_ before it starts, a failed rewrite
// makes the next attempt warn again.
void Cortafuegos::avisos_del_primer_plan(const identidad::EstadoRed& estado) const {
  if (politica_local_ && !politica_local_en_vigor(politica_local_, estado))
    TAVRO_AVISO(DESTINO, "la política de la red no permite cerrar más localmente: «politica_local» se ignora");
  if (!estado.politica())
    TAVRO_AVISO(DESTINO, "la red no tiene política: no se acepta nada entrante (ver «tavro red politica»)");
}

Hecho Cortafuegos::aplicar_politica(const identidad::EstadoRed& estado, const identidad::Bytes32& equipo,
                                    std::uint64_t t, const pasarela::PlanPasarela& pasarela) {
  if (!plan_) avisos_del_primer_plan(estado);
  auto nuevo = PlanCortafuegos::construir(alias_, politica_local_, estado, equipo, t, pasarela);
  std::optional<std::uint64_t> version;
  if (estado.politica()) version = estado.politica()->version;

  // mismo_plan ignores addresses, so this also holds when nothing changed; aplicar_cambios then
  // returns without opening a transaction.
  if (plan_ && plan_->mismo_plan(nuevo)) {
    auto r = aplicar_cambios(*plan_, nuevo);
    if (r.ok()) {
      plan_ = std::move(nuevo);
      return {};
    }
    // Not an error for the caller yet: the full rewrite does not depend on the incremental one
    // having worked.
    TAVRO_AVISO(DESTINO, fmt::format("no se pudieron aplicar solo los cambios ({}): se reescribe la tabla",
                                     r.error().texto()));
  }
  // On failure this returns with plan_ empty, so the next call cannot take the incremental path
  // and rewrites everything.
  TAVRO_COMPROBAR(aplicar_todo(nuevo, version));
  plan_ = std::move(nuevo);
  return {};
}

// Las direcciones que aparecieron y desaparecieron entre dos planes de los
// mismos servicios (así, con las mismas claves), en una transacción.
Hecho Cortafuegos::aplicar_cambios(const PlanCortafuegos& viejo, const PlanCortafuegos& nuevo) {
  using Clave = std::pair<std::uint64_t, DireccionIp>;
  // Set differences per key: if a group had {A, B} and now has {B, C}, C goes to altas, A to
  // bajas, and B keeps its filters untouched. The loop walks only the keys of the new plan, which
  // is enough because plans with the same services have the same keys.
  std::vector<Clave> altas, bajas;
  static const std::set<DireccionIp> vacio;
  for (const auto& [clave, conjunto] : nuevo.direcciones) {
    const auto it = viejo.direcciones.find(clave);
    const auto& antes = it == viejo.direcciones.end() ? vacio : it->second;
    for (const auto& d : conjunto)
      if (!antes.count(d)) altas.emplace_back(clave.first, d);
    for (const auto& d : antes)
      if (!conjunto.count(d)) bajas.emplace_back(clave.first, d);
  }
  if (altas.empty() && bajas.empty()) return {};

  // Without a previous full application there are no ids to delete and no luid to use; the error
  // sends aplicar_politica to the rewrite.
  if (!aplicado_ || !sesion_) return Error::mensaje("no hay filtros aplicados");
  auto& sesion = *sesion_;
  auto& aplicado = *aplicado_;
  TAVRO_COMPROBAR(sesion.empezar_transaccion());
  for (const auto& clave : bajas) {
    const auto it = aplicado.ids.find(clave);
    if (it == aplicado.ids.end()) continue;
    // Here a filter that no longer exists is also an error: it means aplicado_ and the platform
    // disagree, and the rewrite, which tolerates that case, settles it.
    for (const auto id : it->second)
      if (auto r = sesion.borrar_filtro(id); !r.ok()) return abortar_con(sesion, std::move(r).error());
  }
  // New ids wait here until the commit; written straight into aplicado, they would remain there
  // after an abort and name filters that were never installed.
  std::vector<std::pair<Clave, std::vector<std::uint64_t>>> nuevos;
  for (const auto& clave : altas) {
    // The group is an index into the services stored by the last rewrite, so it is checked before
    // use.
    if (clave.first >= aplicado.servicios_por_grupo.size())
      return abortar_con(sesion, Error::mensaje("regla desconocida"));
    std::vector<std::uint64_t> ids;
    for (const auto& f : plano::condiciones_de_servicio(aplicado.servicios_por_grupo[clave.first], clave.second)) {
      // Uses the luid kept from the last full rewrite; only aplicar_todo resolves the alias again.
      auto id = agregar_filtro(sesion, aplicado.luid, f);
      if (!id.ok()) return abortar_con(sesion, std::move(id).error());
      ids.push_back(*id);
    }
    nuevos.emplace_back(clave, std::move(ids));
  }
  if (auto r = sesion.confirmar_transaccion(); !r.ok()) return abortar_con(sesion, std::move(r).error());

  // The transaction is committed, so the records can now follow it. The two lists share no key,
  // because an address cannot be both new and gone within one group.
  for (const auto& clave : bajas) aplicado.ids.erase(clave);
  for (auto& [clave, ids] : nuevos) aplicado.ids[clave] = std::move(ids);
  TAVRO_DEPURAR(DESTINO, "cortafuegos al día", registro::campo("altas", altas.size()),
                registro::campo("bajas", bajas.size()));
  return {};
}

// Deletes every recorded filter and installs the whole plan in the same transaction. The alias is
// resolved and the session opened beforehand, so a failure in either leaves the installed filters
// alone.
Hecho Cortafuegos::aplicar_todo(const PlanCortafuegos& plan, std::optional<std::uint64_t> version) {
  // Cleared first, so that any early return below forces another full rewrite; aplicado_ is kept,
  // since its ids are still needed for deletion.
  plan_.reset();
  auto luid = resolver_(alias_);
  if (!luid.ok()) return std::move(luid).error().contexto("no se encontró la interfaz " + alias_);

  const auto efectivos = plan.servicios_efectivos();
  const auto por_origen = plano::filtros_por_origen(plan.direcciones, efectivos);

  std::vector<std::uint64_t> viejos;
  if (aplicado_) {
    viejos = aplicado_->ids_base;
    for (const auto& [_, ids] : aplicado_->ids) viejos.insert(viejos.end(), ids.begin(), ids.end());
  }
  // Opened once and reused by later calls: the installed filters belong to this session and go
  // away with it.
  if (!sesion_) {
    auto s = w::SesionWfp::abrir(plataforma_, w::TipoSesion::politica);
    if (!s.ok()) return std::move(s).error().contexto("no se pudo abrir WFP");
    sesion_.emplace(std::move(s).valor());
  }
  auto& sesion = *sesion_;
  TAVRO_COMPROBAR(sesion.empezar_transaccion());
  // A filter that is already gone is what this loop wants, so that code is accepted; any other
  // failure aborts.
  for (const auto id : viejos)
    if (auto r = sesion.borrar_filtro(id); !r.ok() && r.error().codigo_de_sistema() != w::WFP_FILTRO_INEXISTENTE)
      return abortar_con(sesion, std::move(r).error());

  FiltrosAplicados nuevo{efectivos, {}, *luid, {}};
  // Only these two ids are published as rejections; blocks by the forwarding filters are not
  // counted.
  std::set<std::uint64_t> de_entrada;
  for (const auto capa : {w::CapaWfp::EntradaV6, w::CapaWfp::EntradaV4}) {
    // No conditions of its own: agregar_filtro adds the local interface, so it blocks everything
    // arriving there. Its weight is 0, while the permits carry PESO_PERMISO.
    auto id = agregar_filtro(sesion, *luid, plano::FiltroPlan{{}, capa, true, 0});
    if (!id.ok()) return abortar_con(sesion, std::move(id).error());
    nuevo.ids_base.push_back(*id);
    de_entrada.insert(*id);
  }
  // Each family is blocked twice, by arrival interface and by forwarding interface, to cover
  // traffic that enters through the tunnel and traffic that would leave through it. They go
  // straight to anadir_filtro because they already name their interface and must not get the local
  // one.
  for (const auto& f : {filtro_base_de_reenvio(w::CapaWfp::ReenvioV6, w::condicion::InterfazFisicaDeLlegada{*luid}),
                        filtro_base_de_reenvio(w::CapaWfp::ReenvioV6, w::condicion::InterfazDeReenvio{*luid}),
                        filtro_base_de_reenvio(w::CapaWfp::ReenvioV4, w::condicion::InterfazFisicaDeLlegada{*luid}),
                        filtro_base_de_reenvio(w::CapaWfp::ReenvioV4, w::condicion::InterfazDeReenvio{*luid})}) {
    auto id = sesion.anadir_filtro(f);
    if (!id.ok()) return abortar_con(sesion, std::move(id).error());
    nuevo.ids_base.push_back(*id);
  }
  for (const auto& o : por_origen) {
    // Creates the entry even when the origin has no filters, so a later removal finds an empty
    // list and deletes nothing.
    auto& ids = nuevo.ids[{o.grupo, o.origen}];
    for (const auto& f : o.filtros) {
      auto id = agregar_filtro(sesion, *luid, f);
      if (!id.ok()) return abortar_con(sesion, std::move(id).error());
      ids.push_back(*id);
    }
  }
  if (auto r = sesion.confirmar_transaccion(); !r.ok()) return abortar_con(sesion, std::move(r).error());

  // Tras confirmar: primero los ids, luego el contador.
  rechazos_->publicar_ids(std::move(de_entrada));
  rechazos_->reiniciar();
  aplicado_ = std::move(nuevo);
  if (version)
    TAVRO_INFO(DESTINO, "cortafuegos aplicado", registro::campo("reglas", plan.servicios.size()),
               registro::campo("version", *version));
  else
    TAVRO_INFO(DESTINO, "cortafuegos aplicado", registro::campo("reglas", plan.servicios.size()));
  // Must go back to zero together with the registry's counter. If it stayed at 50 while the new
  // total was 10, rechazos_nuevos would report 0 and lose those ten.
  rechazos_contados_ = 0;
  return {};
}

// The local interface always comes first, then the plan's conditions in their order. TCP port 22
// from one origin becomes interface, remote address, protocol 6 and ports 22 to 22. Returns the id
// that is later used to delete the filter.
Resultado<std::uint64_t> Cortafuegos::agregar_filtro(w::SesionWfp& sesion, std::uint64_t luid,
                                                     const plano::FiltroPlan& filtro) {
  w::FiltroWfp f{filtro.capa, {w::condicion::InterfazLocal{luid}}, filtro.bloquear, filtro.peso};
  for (const auto& c : filtro.condiciones) {
    if (const auto* d = std::get_if<plano::DireccionRemota>(&c))
      f.condiciones.push_back(w::condicion::DireccionRemota{d->direccion});
    else if (const auto* p = std::get_if<plano::Protocolo>(&c))
      f.condiciones.push_back(w::condicion::Protocolo{p->numero});
    else if (const auto* r = std::get_if<plano::PuertosLocales>(&c))
      f.condiciones.push_back(w::condicion::PuertosLocales{w::RangoPuertos{r->rango.desde, r->rango.hasta}});
  }
  return sesion.anadir_filtro(f);
}

void Cortafuegos::al_rechazar(RegistroRechazos& rechazos, const w::EventoRechazo& e) {
  if (!rechazos.es_nuestro(e.filtro)) return;
  // Counted before asking for a token: tokens limit the log lines, not the total.
  rechazos.contar();
  if (!rechazos.tomar_ficha()) return;
  TAVRO_INFO("tavro::politica::wfp", "tavro rechazado", registro::campo("origen", opcional(e.origen)),
             registro::campo("protocolo", opcional(e.protocolo)), registro::campo("puerto", opcional(e.puerto)));
}

void Cortafuegos::suscribir_rechazos() {
  // The callback holds its own shared pointer to the registry and not `this`, so the registry
  // lives as long as the callback does.
  auto s = plataforma_.suscribir([r = rechazos_](const w::EventoRechazo& e) { al_rechazar(*r, e); });
  if (!s.ok()) {
    TAVRO_AVISO("tavro::politica::wfp",
                fmt::format("sin contador de rechazados (eventos de WFP): {}", s.error().externo().texto));
    return;
  }
  suscripcion_ = std::move(s).valor();
}

std::optional<std::uint64_t> Cortafuegos::rechazos_nuevos() {
  if (!suscripcion_) return std::nullopt;
  const auto total = rechazos_->rechazados();
  // With 5 already reported and a total of 12, this gives 7. The comparison keeps the unsigned
  // subtraction from wrapping if the total is lower than the last one read.
  const auto nuevos = total > rechazos_contados_ ? total - rechazos_contados_ : 0;
  rechazos_contados_ = total;
  return nuevos;
}

}  // namespace tavro::politica
