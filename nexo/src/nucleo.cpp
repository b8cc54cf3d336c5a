// El núcleo del endpoint: sockets, reparto de paquetes por id de conexión,
// intentos entrantes y la libreta de direcciones.

#include "nucleo.hpp"

#include <algorithm>

#include "comun/avisar.hpp"
#include "conexion_interna.hpp"
#include "kit/plazo.hpp"
#include "limites.hpp"

namespace nexo::detalle {

namespace {
// Counts the Initial that opened the attempt, so at most seven later packets are kept.
constexpr std::size_t MAX_PAQUETES_POR_INTENTO = 8;
constexpr std::size_t MAX_RECHAZADOS = 256;
constexpr std::size_t MAX_DIRECCIONES_POR_ID = 8;
constexpr auto ESPERA_TRAS_FALLO_DE_ESCRITURA = std::chrono::milliseconds(20);
}  // namespace

// The initialisers read the members ajustes_ and ejecutor_, not the moved-from parameters, so both
// must stay declared before tokens_, cupo_versiones_ and revision_.
Nucleo::Nucleo(kit::Ejecutor ejecutor, Ajustes ajustes)
    : ejecutor_(std::move(ejecutor)), ajustes_(std::move(ajustes)),
      tokens_(static_cast<std::uint64_t>(std::chrono::nanoseconds(ajustes_.vida_token_retry).count())),
      cupo_versiones_(ajustes_.negociaciones_version_por_segundo), revision_(ejecutor_) {
  if (!ajustes_.abrir_socket) ajustes_.abrir_socket = abrir_socket_lindero;
}

EstadisticasEndpoint Nucleo::estadisticas() const {
  auto e = estadisticas_;
  e.handshakes_en_curso = en_curso_.contar();
  return e;
}

void Nucleo::avisar(std::string_view texto) const { nexo::avisar(ajustes_.avisos, texto); }

tavro::Hecho Nucleo::abrir() {
  TAVRO_PROBAR(id_, id_de_semilla(ajustes_.semilla.bytes()));
  TAVRO_PROBAR(tls_, Tls::crear(ajustes_.semilla.bytes(), ajustes_.alpn, ajustes_.solo_x25519));
  using Familia = lindero::udp::FamiliaIp;
  const auto abrir_uno = [this](Familia familia, std::uint16_t puerto) {
    return ajustes_.abrir_socket(ejecutor_, familia, puerto, ajustes_.avisos);
  };
  // IPv4 primero; IPv6 en el mismo puerto si se puede. Sin IPv6 en la máquina
  // basta con IPv4, y al revés.
  auto v4 = abrir_uno(Familia::V4, ajustes_.puerto);
  // With port 0 the system picks one: if IPv4 gets 50000, IPv6 asks for 50000 too, and takes
  // another only if that fails. A fixed port has no second try.
  std::uint16_t puerto6 = ajustes_.puerto;
  if (v4) puerto6 = (*v4)->local().port();
  auto v6 = abrir_uno(Familia::V6, puerto6);
  if (!v6 && ajustes_.puerto == 0 && v4) v6 = abrir_uno(Familia::V6, 0);
  if (!v4 && !v6) return std::move(v4).error();
  // With a fixed port IPv4 is required: its error is returned even if IPv6 opened. With port 0,
  // IPv6 alone is enough.
  if (!v4 && ajustes_.puerto != 0) return std::move(v4).error();
  if (v4) sockets_.push_back(std::move(*v4));
  if (v6) sockets_.push_back(std::move(*v6));
  // Both tables are indexed like sockets_ and must have their size before the readers run, because
  // esperar_escritura looks them up by socket.
  esperando_escritura_.assign(sockets_.size(), false);
  bloqueadas_.resize(sockets_.size());
  for (std::size_t i = 0; i < sockets_.size(); ++i) {
    ++lectores_vivos_;
    kit::lanzar(ejecutor_, bucle_lectura(i));
  }
  if (ajustes_.vigilar_red) vigilar_red();
  iniciar_relays();
  return {};
}

std::vector<std::uint16_t> Nucleo::puertos() const {
  std::vector<std::uint16_t> p;
  for (const auto& s : sockets_) p.push_back(s->local().port());
  return p;
}

std::optional<std::size_t> Nucleo::socket_para(const Direccion& destino) const {
  for (std::size_t i = 0; i < sockets_.size(); ++i)
    if (sockets_[i]->local().address().is_v6() == destino.address().is_v6()) return i;
  return std::nullopt;
}

// Tries the readings in order: probe, unknown version, live connection, waiting attempt, rejected
// id and, last, a new Initial. A packet that fits none is dropped without an answer.
void Nucleo::procesar(std::size_t socket, const Direccion& origen, std::span<const std::uint8_t> datos) {
  if (auto s = leer_sondeo(datos)) return sondeo_recibido(socket, origen, *s);
  ngtcp2_version_cid vc;
  const int rv = ngtcp2_pkt_decode_version_cid(&vc, datos.data(), datos.size(), LARGO_CID);
  if (rv == NGTCP2_ERR_VERSION_NEGOTIATION) return negociar_version(socket, origen, vc, datos.size());
  if (rv != 0) return;
  const std::string dcid(reinterpret_cast<const char*>(vc.dcid), vc.dcidlen);
  if (auto it = por_cid_.find(dcid); it != por_cid_.end()) {
    // The copy keeps the connection alive if handling the packet ends up erasing it from por_cid_.
    auto c = it->second;
    c->leer_paquete(origen, datos);
    return;
  }
  if (cerrado_) return;
  if (auto it = intentos_.find(dcid); it != intentos_.end()) {
    if (it->second->paquetes.size() < MAX_PAQUETES_POR_INTENTO) it->second->paquetes.emplace_back(datos.begin(), datos.end());
    return;
  }
  // Without this, a retransmitted Initial of a rejected attempt would open a new one.
  if (std::find(rechazados_.begin(), rechazados_.end(), dcid) != rechazados_.end()) return;
  ngtcp2_pkt_hd cabecera;
  if (ngtcp2_accept(&cabecera, datos.data(), datos.size()) != 0) return;
  admitir(socket, origen, cabecera, dcid, datos);
}

// False asks the caller to go through esperar_escritura. A missing socket, a closed endpoint or a
// socket error give true, since waiting would not help.
bool Nucleo::enviar(std::size_t socket, const Direccion& destino, std::span<const std::uint8_t> datos) {
  if (socket >= sockets_.size() || cerrado_fisico_) return true;
  if (ViasRelay::es_via(destino)) return enviar_por_relay(destino, datos, datos.size());
  auto r = sockets_[socket]->enviar(destino, datos);
  // Un fallo del socket se ve como pérdida; el cierre por inactividad lo acaba.
  return !r.ok() || *r;
}

bool Nucleo::enviar_lote(std::size_t socket, const Direccion& destino, std::span<const std::uint8_t> datos,
                         std::size_t segmento) {
  if (socket >= sockets_.size() || cerrado_fisico_) return true;
  if (ViasRelay::es_via(destino)) return enviar_por_relay(destino, datos, segmento);
  auto r = sockets_[socket]->enviar_lote(destino, datos, segmento);
  return !r.ok() || *r;
}

void Nucleo::esperar_escritura(std::size_t socket, std::weak_ptr<ConexionInterna> conexion) {
  bloqueadas_[socket].push_back(std::move(conexion));
  if (esperando_escritura_[socket]) return;
  esperando_escritura_[socket] = true;
  // The lambda dies at the end of this statement, so the coroutine takes its data as parameters,
  // which live in its frame. The shared_ptr keeps the core alive during the wait.
  kit::lanzar(ejecutor_, [](std::shared_ptr<Nucleo> n, std::size_t s) -> kit::Tarea<void> {
    auto r = co_await n->sockets_[s]->esperar_escritura();
    // Una espera que falla (el socket quedó cerrado tras una reasociación
    // fallida) no deja las conexiones bloqueadas para siempre: vuelven a
    // intentarlo al rato, y lo que no salga QUIC lo ve como pérdida.
    if (!r && !n->cerrado_) (void)co_await kit::dormir(ESPERA_TRAS_FALLO_DE_ESCRITURA);
    // Flag and list are reset before waking anyone: a connection that blocks again inside
    // desbloquear then starts a new wait and does not touch the list being walked.
    n->esperando_escritura_[s] = false;
    auto lista = std::move(n->bloqueadas_[s]);
    n->bloqueadas_[s].clear();
    if (n->cerrado_) co_return;
    for (auto& w : lista)
      if (auto c = w.lock()) c->desbloquear();
  }(shared_from_this(), socket));
}

void Nucleo::registrar_cid(const std::string& cid, const std::shared_ptr<ConexionInterna>& c) {
  por_cid_[cid] = c;
  conexiones_.insert(c);
}

void Nucleo::olvidar_cid(const std::string& cid) { por_cid_.erase(cid); }

void Nucleo::olvidar(const std::shared_ptr<ConexionInterna>& c) {
  // An id is erased only if it still leads to c, since registrar_cid overwrites and another
  // connection may hold it now.
  for (const auto& cid : c->cids())
    if (auto it = por_cid_.find(cid); it != por_cid_.end() && it->second == c) por_cid_.erase(it);
  conexiones_.erase(c);
}

void Nucleo::recordar_direccion(const IdEquipo& id, const Direccion& d) {
  auto& lista = libreta_[id];
  // Removing it first avoids duplicates: with A, B, C stored, seeing B again leaves B, A, C. Past
  // eight, the oldest goes.
  lista.erase(std::remove(lista.begin(), lista.end(), d), lista.end());
  lista.insert(lista.begin(), d);  // la más reciente primero
  if (lista.size() > MAX_DIRECCIONES_POR_ID) lista.resize(MAX_DIRECCIONES_POR_ID);
}

std::vector<Direccion> Nucleo::direcciones(const IdEquipo& id) const {
  auto it = libreta_.find(id);
  return it == libreta_.end() ? std::vector<Direccion>{} : it->second;
}

// Taking an attempt does not resolve it: it stays in intentos_, still gathering packets, until
// aceptar or rechazar. Those resolved while queued are skipped.
std::shared_ptr<IntentoEntrante> Nucleo::tomar_intento() {
  while (!cola_intentos_.empty()) {
    auto i = cola_intentos_.front();
    cola_intentos_.pop_front();
    if (!i->resuelto) return i;
  }
  return nullptr;
}

void Nucleo::rechazar(IntentoEntrante& intento) {
  if (intento.resuelto) return;
  intento.resuelto = true;
  intentos_.erase(intento.dcid);
  recordar_rechazado(intento.dcid);
  // CONNECTION_REFUSED sin estado: el otro lo sabe enseguida y no hay handshake.
  ngtcp2_pkt_hd cabecera;
  const auto& primero = intento.paquetes.front();
  if (ngtcp2_accept(&cabecera, primero.data(), primero.size()) == 0)
    cerrar_sin_estado(intento.socket, intento.remoto, cabecera, NGTCP2_CONNECTION_REFUSED);
  // Swapping with an empty vector frees the storage now; clear() would keep the capacity for as
  // long as someone holds the attempt.
  std::vector<std::vector<std::uint8_t>>().swap(intento.paquetes);
}

void Nucleo::recordar_rechazado(const std::string& dcid) {
  rechazados_.push_back(dcid);
  if (rechazados_.size() > MAX_RECHAZADOS) rechazados_.pop_front();
}

tavro::Resultado<std::shared_ptr<ConexionInterna>> Nucleo::aceptar(IntentoEntrante& intento) {
  if (cerrado_) return tavro::Error::mensaje("el endpoint está cerrado");
  if (intento.resuelto) return tavro::Error::mensaje("el intento ya se resolvió");
  intento.resuelto = true;
  intentos_.erase(intento.dcid);
  ngtcp2_pkt_hd cabecera;
  const auto& primero = intento.paquetes.front();
  if (ngtcp2_accept(&cabecera, primero.data(), primero.size()) != 0) return tavro::Error::mensaje("paquete inicial inválido");
  auto c = std::make_shared<ConexionInterna>(shared_from_this(), intento.socket, intento.remoto, false);
  // After a Retry the server must confirm to the client the destination id of its very first
  // Initial; without a Retry there is no earlier id to pass.
  auto r = c->iniciar_servidor(cabecera, intento.validado ? &intento.dcid_original : nullptr);
  if (!r) {
    olvidar(c);
    return std::move(r).error();
  }
  // Desde aquí el handshake en curso es el de la conexión: lo guardado para
  // ella ya no hace falta.
  intento.conexion = c;
  // iniciar_servidor was given only the header, so the first packet is read in full here, followed
  // by those that came while waiting. Reading them can close the connection, hence the check
  // below.
  for (const auto& p : intento.paquetes) c->leer_paquete(intento.remoto, p);
  std::vector<std::vector<std::uint8_t>>().swap(intento.paquetes);
  if (!c->abierta()) return c->error_de_cierre();
  return c;
}

tavro::Resultado<std::shared_ptr<ConexionInterna>> Nucleo::crear_cliente(const IdEquipo& id, const Direccion& destino) {
  if (cerrado_) return tavro::Error::mensaje("el endpoint está cerrado");
  const auto s = socket_para(destino);
  if (!s) return tavro::Error::mensaje("no hay socket para " + destino.address().to_string());
  auto c = std::make_shared<ConexionInterna>(shared_from_this(), *s, destino, true);
  auto r = c->iniciar_cliente(id);
  if (!r) {
    olvidar(c);
    return std::move(r).error();
  }
  // Starts sending at once. The connection is returned with the handshake still under way, so
  // success here does not mean that the peer answered.
  c->escribir();
  return c;
}

void Nucleo::cerrar() {
  if (cerrado_) return;
  // Set first, so that a nested call returns at once and no new attempt or connection gets in
  // while closing.
  cerrado_ = true;
  // Walks a copy, because a connection that closes can call olvidar, which would alter conexiones_
  // in mid-loop.
  auto lista = std::vector<std::shared_ptr<ConexionInterna>>(conexiones_.begin(), conexiones_.end());
  for (auto& c : lista) c->cerrar_por_endpoint();
  conexiones_.clear();
  por_cid_.clear();
  // Whoever took an attempt may still hold it; once marked resolved, a later rechazar does
  // nothing.
  for (auto& [_, i] : intentos_) i->resuelto = true;
  intentos_.clear();
  cola_intentos_.clear();
  en_curso_.vaciar();
  revision_.cancelar();
  fin_vigilancia_.reset();
  vigilante_.reset();
  parar_relays();
  // Only now does enviar start discarding: set any earlier, the closing packets of the connections
  // would be lost.
  cerrado_fisico_ = true;
  for (auto& s : sockets_) s->cerrar();
  esperas_intentos_.avisar_todas();
  if (lectores_vivos_ == 0) esperas_cierre_.avisar_todas();
}

}  // namespace nexo::detalle
