/*
 * Keeps the network state behind a mutex and derives from it what the protocol sends. A batch
 * enters through aplicar_lote, which turns rejections into events and, if something was accepted,
 * drops the cached merkle leaves, completes the accepted declarations with supporting ones and
 * announces them to subscribers. The mutexes are not recursive, and hojas_merkle takes m_hojas_
 * before m_estado_, so it must not be called from inside con_estado.
 */
#include "tunel/red/almacen.hpp"

#include <algorithm>

#include "canal/lotes.hpp"
#include "identidad/declaracion.hpp"
#include "identidad/firma.hpp"
#include "registro/capas.hpp"
#include "tavro/hex.hpp"
#include "tavro/id_corto.hpp"

namespace tavro::red {

namespace {
constexpr std::string_view DESTINO_CONTROL = "tavro::tunel::control";

// Los 8 primeros bytes (o los que haya) de un resumen, para los registros.
std::string hex8(std::span<const std::uint8_t> b) { return a_hex(b.first(std::min<std::size_t>(8, b.size()))); }
}  // namespace

std::string OrigenLote::mostrar() const {
  if (tipo == Tipo::del_monitor) return "el monitor";
  return id_corto(equipo);
}

proto::Version version_propia() {
  proto::Version v;
  v.mayor = 0;
  v.menor = 1;
  v.parche = 0;
  return v;
}

AlmacenRed::AlmacenRed(identidad::EstadoRed estado, std::uint64_t epoca, std::uint64_t semilla, Reloj reloj)
    : estado_(std::move(estado)), epoca_(epoca), semilla_(semilla), reloj_(std::move(reloj)) {
  // The receiver is kept here until tomar_eventos hands it over, so events noted before then wait
  // in the queue.
  auto [tx, rx] = kit::cola<proto::Evento>(CAPACIDAD_EVENTOS);
  eventos_ = std::move(tx);
  receptor_eventos_.emplace(std::move(rx));
}

std::optional<kit::Receptor<proto::Evento>> AlmacenRed::tomar_eventos() {
  auto r = std::move(receptor_eventos_);
  // Moving from an optional leaves it engaged, so without the reset a second call would return a
  // moved-from receiver instead of nothing.
  receptor_eventos_.reset();
  return r;
}

bool AlmacenRed::es_miembro_vigente(const IdEquipo& id) {
  const auto t = ahora();
  std::lock_guard cerrojo(m_estado_);
  return estado_.miembro_vigente(id, t) != nullptr;
}

bool AlmacenRed::aplicar_lote(std::vector<proto::Firmado> lote, const OrigenLote& origen) {
  identidad::ResultadoLote r;
  {
    // The lock covers only the application: hojas_merkle and completar_lotes below lock m_estado_
    // again and would deadlock if it were still held.
    std::lock_guard cerrojo(m_estado_);
    r = estado_.aplicar_lote(std::move(lote), ahora());
  }
  for (const auto& rechazo : r.rechazadas) {
    TAVRO_AVISO(DESTINO_CONTROL, "declaración rechazada", registro::campo("de", origen.mostrar()),
                registro::campo("motivo", rechazo.motivo));
    proto::Evento e;
    e.tipo = proto::TipoEvento::DeclaracionRechazada;
    // For the monitor, equipo stays empty instead of carrying an array of zeros that would look
    // like an id.
    if (origen.tipo != OrigenLote::Tipo::del_monitor) e.equipo.assign(origen.equipo.begin(), origen.equipo.end());
    e.firmante = rechazo.firmante;
    e.detalle = rechazo.motivo;
    e.declaracion = rechazo.tipo;
    anotar_evento(e);
  }
  const std::size_t cambios = r.aceptadas.size();
  if (cambios == 0) return false;
  // Must come before hojas_merkle, or the logged summary would be computed from the leaves cached
  // before this batch.
  vaciar_hojas();
  const auto hojas = hojas_merkle();
  // Calling an empty std::function throws, so the summary is left out until the function is set.
  if (raiz_merkle) {
    const auto raiz = raiz_merkle(hojas->hojas);
    TAVRO_INFO(DESTINO_CONTROL, "estado de la red actualizado", registro::campo("cambios", cambios),
               registro::campo("de", origen.mostrar()), registro::campo("resumen", hex8(raiz)));
  } else {
    TAVRO_INFO(DESTINO_CONTROL, "estado de la red actualizado", registro::campo("cambios", cambios),
               registro::campo("de", origen.mostrar()));
  }
  auto novedad = std::make_shared<NovedadLote>();
  // Una reconciliación grande no se propaga: cada par la recoge por su cuenta.
  novedad->propagar = origen.tipo != OrigenLote::Tipo::de_reconciliacion || cambios <= 256;
  novedad->origen = origen;
  novedad->lotes = completar_lotes(r.aceptadas);
  // Subscribers get the notice even when propagar is false. With 257 changes, a reconciliation
  // gives false and a batch from a device gives true; with 256 both give true.
  novedades_.enviar(std::move(novedad));
  return true;
}

// Adds to each batch the declarations its own entries lean on: the signing admin, the network
// document, the revoked key's certificates or the gateway's. Two member certificates signed by one
// known admin grow from 2 entries to 4, since the second finds the admin and the document already
// in ids. The set is per batch, so one declaration may travel in several batches.
std::vector<std::vector<proto::Firmado>> AlmacenRed::completar_lotes(const std::vector<proto::Firmado>& aceptadas) {
  auto lotes = canal::partir_en_lotes(aceptadas);
  // Held to the end because candidatos stores pointers into the maps of estado_.
  std::lock_guard cerrojo(m_estado_);
  const auto& e = estado_;
  for (auto& lote : lotes) {
    std::unordered_set<identidad::Bytes32, HashId> ids;
    for (const auto& f : lote) ids.insert(identidad::hash_de_declaracion(f));
    std::vector<const proto::Firmado*> candidatos;
    auto miembro = [&](std::span<const std::uint8_t> llave) {
      if (auto i = e.miembros().find(identidad::a_bytes32(llave)); i != e.miembros().end())
        candidatos.push_back(&i->second.firmado);
    };
    auto admin = [&](std::span<const std::uint8_t> llave) {
      if (auto i = e.admins().find(identidad::a_bytes32(llave)); i != e.admins().end())
        candidatos.push_back(&i->second.firmado);
    };
    auto documento = [&] {
      if (e.documento()) candidatos.push_back(&e.documento()->firmado);
    };
    // Fixed before anything is appended: the added declarations do not pull in further ones, and
    // the loop ends.
    const std::size_t propias = lote.size();
    for (std::size_t k = 0; k < propias; ++k) {
      const auto& f = lote[k];
      // The length is checked before the key is converted to 32 bytes. A signer that is not among
      // the admins adds nothing.
      if (f.firmante.size() == 32 && identidad::llave_valida(f.firmante)) admin(f.firmante);
      if (f.tipo == identidad::numero(identidad::TipoDeclaracion::miembro)) documento();
      if (f.tipo == identidad::numero(identidad::TipoDeclaracion::revocacion)) {
        if (auto rev = proto::Revocacion::decodificar(f.cuerpo);
            rev && rev->llave.size() == 32 && identidad::llave_valida(rev->llave)) {
          // The revoked key is looked up both as member and as admin; whichever is absent adds
          // nothing.
          miembro(rev->llave);
          admin(rev->llave);
        }
      }
      if (f.tipo == identidad::numero(identidad::TipoDeclaracion::recurso)) {
        documento();
        if (auto rec = proto::Recurso::decodificar(f.cuerpo);
            rec && rec->pasarela.size() == 32 && identidad::llave_valida(rec->pasarela))
          miembro(rec->pasarela);
      }
      // Appending may reallocate lote and invalidate f, so it is done last in each pass.
      for (const auto* c : candidatos)
        if (ids.insert(identidad::hash_de_declaracion(*c)).second) lote.push_back(*c);
      candidatos.clear();
    }
  }
  return lotes;
}

void AlmacenRed::anotar_evento(const proto::Evento& evento) {
  std::lock_guard cerrojo(m_vistos_);
  // Bounds the memory by forgetting everything at 1024 entries; after that an old event can be
  // announced once more.
  if (vistos_.size() >= MAX_VISTOS) vistos_.clear();
  const auto b = evento.a_bytes();
  // The whole encoding is the key, so events that differ in a single field count as different. The
  // event stays marked as seen whatever the send below returns.
  if (!vistos_.emplace(b.begin(), b.end()).second) return;
  eventos_.intentar_enviar(evento);
}

void AlmacenRed::ofrecer_evento(proto::Evento evento) { eventos_.intentar_enviar(std::move(evento)); }

proto::Info AlmacenRed::info_propia() {
  proto::Info info;
  info.version = version_propia();
  {
    std::lock_guard cerrojo(m_estado_);
    // Version 0 stands for having no policy.
    info.politica = estado_.politica() ? estado_.politica()->version : 0;
  }
  std::lock_guard cerrojo(m_ipv4_);
  info.ipv4 = ipv4_;
  std::lock_guard cerrojo_recursos(m_recursos_);
  info.recursos = recursos_vistos_;
  return info;
}

std::shared_ptr<const HojasMerkle> AlmacenRed::hojas_merkle() {
  // Held during the whole build, so simultaneous callers wait and share one result instead of each
  // computing it.
  std::lock_guard cerrojo(m_hojas_);
  if (cache_de_hojas_) return cache_de_hojas_;
  std::vector<proto::Firmado> vivas;
  {
    std::lock_guard cerrojo_estado(m_estado_);
    // Copies are taken so that the hashing below runs without holding m_estado_.
    for (const auto* f : estado_.declaraciones_vigentes()) vivas.push_back(*f);
  }
  auto h = std::make_shared<HojasMerkle>();
  for (auto& f : vivas) h->por_hash.insert_or_assign(identidad::hash_de_declaracion(f), std::move(f));
  h->hojas.reserve(h->por_hash.size());
  for (const auto& [id, _] : h->por_hash) h->hojas.push_back(id);
  // The order must depend only on the ids, so that equal sets of declarations give equal leaves.
  std::sort(h->hojas.begin(), h->hojas.end());
  cache_de_hojas_ = h;
  return h;
}

void AlmacenRed::vaciar_hojas() {
  std::lock_guard cerrojo(m_hojas_);
  // Only this reference is dropped; whoever already holds the old leaves can go on reading them.
  cache_de_hojas_.reset();
}

DatosDeControl AlmacenRed::datos_de_control() {
  DatosDeControl d;
  std::lock_guard cerrojo(m_estado_);
  // Without a policy the defaults of DatosDeControl stand.
  if (!estado_.politica()) return d;
  const auto& a = estado_.politica()->ajustes;
  d.relays = a.relay;
  d.version_minima = a.version_minima;
  d.excluir_viejas = a.excluir_viejas;
  d.control = a.control;
  d.ocultar_equipos = a.ocultar_equipos;
  d.gestionada = a.gestionada;
  // Three cases: absent leaves cada_equipo, true gives si and false gives no.
  if (a.descubrimiento)
    d.descubrimiento = *a.descubrimiento ? DatosDeControl::Descubrimiento::si : DatosDeControl::Descubrimiento::no;
  return d;
}

proto::Saludo AlmacenRed::preparar_saludo(const IdEquipo& propio, std::uint64_t numero) {
  proto::Saludo s;
  std::lock_guard cerrojo(m_estado_);
  s.raiz.assign(estado_.raiz().begin(), estado_.raiz().end());
  // A device without its own certificate greets with the root and an empty chain. If the issuer is
  // not among the admins, the chain holds just the member certificate.
  if (const auto m = estado_.miembros().find(propio); m != estado_.miembros().end()) {
    s.cadena.push_back(m->second.firmado);
    // Sin comprobar la vigencia del delegado: eso lo mira quien recibe.
    if (const auto a = estado_.admins().find(m->second.emisor); a != estado_.admins().end())
      s.cadena.push_back(a->second.firmado);
  }
  s.epoca = epoca_;
  s.conexion = numero;
  return s;
}

void AlmacenRed::poner_ipv4(proto::EstadoIpv4 ipv4) {
  std::lock_guard cerrojo(m_ipv4_);
  ipv4_ = std::move(ipv4);
}

proto::EstadoIpv4 AlmacenRed::ipv4() {
  std::lock_guard cerrojo(m_ipv4_);
  return ipv4_;
}

void AlmacenRed::poner_recursos_vistos(std::vector<proto::RecursoVisto> recursos) {
  std::lock_guard cerrojo(m_recursos_);
  recursos_vistos_ = std::move(recursos);
}

}  // namespace tavro::red
