/*
 * Runs link-local discovery over two multicast UDP sockets, one per IP family, of which one is
 * enough. A reader coroutine per open socket passes datagrams to procesar, which filters them from
 * cheapest check to dearest and stores the survivors in vecinos_; storing wakes the searches
 * suspended in buscar. A third coroutine, ciclo, ticks once a second to review interfaces,
 * announce this machine and expire old questions. The coroutines hold a shared_ptr to the object,
 * so it outlives their suspensions, and cerrar is what makes them finish. The shared state has no
 * locks and depends on everything running on one thread.
 */
#include "descubrimiento/vecindario.hpp"

#include <asio/ip/multicast.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/socket_base.hpp>

#include <algorithm>
#include <chrono>

#include "comun/avisar.hpp"
#include "descubrimiento/firma.hpp"
#include "kit/plazo.hpp"
#include "tavro/aleatorio.hpp"
#include "tavro/reloj_de_pared.hpp"

namespace nexo::descubrimiento {

namespace {

// When the list is full, buscar drops the question that was opened first.
constexpr std::size_t MAX_ABIERTAS = 64;
constexpr std::size_t MAX_ORIGENES = 256;
constexpr auto TIC = std::chrono::seconds(1);
// Preguntas que salen por segundo, sumadas todas las búsquedas: quien llama
// a muchos equipos desconocidos a la vez no inunda la red local.
constexpr std::uint32_t PREGUNTAS_POR_SEGUNDO = 20;
// Una pregunta sin respuesta se repite: el multicast se pierde sin avisar.
constexpr std::array<std::chrono::milliseconds, 3> REPETICIONES{std::chrono::milliseconds(300),
                                                                std::chrono::milliseconds(700),
                                                                std::chrono::milliseconds(2000)};

// A wall clock set before the epoch gives 0; a plain cast would turn -1 into the largest 64-bit
// value.
std::uint64_t pared_ms() {
  const std::int64_t ms = tavro::reloj_de_pared().ahora_ms();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

Azar azar_nuevo() {
  Azar a{};
  tavro::bytes_al_azar(a);
  return a;
}

tavro::Error error_asio(const asio::error_code& ec, std::string contexto) {
  return tavro::Error::sistema(ec.message(), tavro::Categoria::otra, ec.value()).contexto(std::move(contexto));
}

// Un socket del vecindario: el puerto es el mismo en todos los equipos, así
// que varios endpoints de una máquina lo comparten.
tavro::Resultado<asio::ip::udp::socket> abrir(const kit::Ejecutor& ejecutor, bool v6, std::uint16_t puerto) {
  // Each step runs only while ec is clear, so the error reported at the end is the first one.
  asio::ip::udp::socket s(ejecutor);
  asio::error_code ec;
  const auto protocolo = v6 ? asio::ip::udp::v6() : asio::ip::udp::v4();
  s.open(protocolo, ec);
  // This has to come before bind, which is where the system decides whether the port can be
  // shared.
  if (!ec) s.set_option(asio::socket_base::reuse_address(true), ec);
  // Keeps the IPv6 socket from also covering IPv4 on the same port, which belongs to the separate
  // IPv4 socket.
  if (!ec && v6) s.set_option(asio::ip::v6_only(true), ec);
  if (!ec) s.bind(asio::ip::udp::endpoint(protocolo, puerto), ec);
  // With a hop limit of 1 the first router discards the datagram, so it stays on the link.
  if (!ec) s.set_option(asio::ip::multicast::hops(1), ec);
  // Otro endpoint de la misma máquina también escucha.
  if (!ec) s.set_option(asio::ip::multicast::enable_loopback(true), ec);
  if (ec) return error_asio(ec, v6 ? "no se pudo abrir el socket IPv6 del vecindario" : "no se pudo abrir el socket IPv4 del vecindario");
  return s;
}

}  // namespace

Vecindario::Vecindario(const kit::Ejecutor& ejecutor, Datos datos)
    : ejecutor_(ejecutor), datos_(std::move(datos)), vecinos_(datos_.id, Vecinos::Limites{}),
      cupo_comprobaciones_(datos_.ajustes.comprobaciones_por_segundo),
      cupo_respuestas_(datos_.ajustes.respuestas_por_segundo), cupo_preguntas_(PREGUNTAS_POR_SEGUNDO),
      temporizador_(ejecutor_) {}

// Fails only if both families fail, and then returns the IPv4 error; a single failure becomes a
// notice. The coroutines start here and not in the constructor because they call shared_from_this,
// which needs a shared_ptr that already owns the object.
tavro::Resultado<std::shared_ptr<Vecindario>> Vecindario::iniciar(const kit::Ejecutor& ejecutor, Datos datos) {
  auto v = std::make_shared<Vecindario>(ejecutor, std::move(datos));
  const auto puerto = v->datos_.ajustes.puerto;
  auto s6 = abrir(ejecutor, true, puerto);
  auto s4 = abrir(ejecutor, false, puerto);
  if (!s6 && !s4) return std::move(s4).error();
  if (s6) v->s6_.emplace(std::move(*s6));
  else avisar(v->datos_.avisos, s6.error().texto());
  if (s4) v->s4_.emplace(std::move(*s4));
  else avisar(v->datos_.avisos, s4.error().texto());
  if (v->s6_) kit::lanzar(ejecutor, v->leer(*v->s6_));
  if (v->s4_) kit::lanzar(ejecutor, v->leer(*v->s4_));
  kit::lanzar(ejecutor, v->ciclo());
  return v;
}

// Can be called repeatedly. The flag is set first so that whatever wakes up afterwards sees it:
// closing the sockets ends the pending reads, cancelling the timer ends ciclo, and waking the
// waits lets buscar return an empty list.
void Vecindario::cerrar() {
  if (cerrado_) return;
  cerrado_ = true;
  asio::error_code ec;
  if (s6_) s6_->close(ec);
  if (s4_) s4_->close(ec);
  temporizador_.cancelar();
  esperas_.avisar_todas();
}

// Monotonic time for the quotas. Announcement marks use pared_ms instead, since other machines
// compare them with their own clocks.
std::uint64_t Vecindario::ahora_ns() const {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(kit::ahora(ejecutor_).time_since_epoch()).count());
}

std::vector<Direccion> Vecindario::direcciones(const IdEquipo& id) const {
  return vecinos_.direcciones(id, kit::ahora(ejecutor_));
}

kit::Tarea<void> Vecindario::leer(asio::ip::udp::socket& s) {
  auto yo = shared_from_this();
  // Uno de más: lo que no cabe en el mensaje más largo se ve y se tira.
  std::vector<std::uint8_t> bufer(LARGO_MAXIMO + 1);
  while (!cerrado_) {
    asio::ip::udp::endpoint origen;
    asio::error_code ec;
    const auto n = co_await s.async_receive_from(asio::buffer(bufer), origen,
                                                 asio::redirect_error(asio::use_awaitable, ec));
    // cerrar may have run while the read was suspended, so the flag is checked again before the
    // datagram is used.
    if (cerrado_) break;
    if (ec) {
      // Un ICMP de un envío anterior, o la interfaz que se fue: se sigue.
      if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor) break;
      continue;
    }
    // The span points into the buffer that the next receive overwrites. That works because
    // procesar is synchronous and keeps no reference to it.
    procesar(origen, std::span<const std::uint8_t>(bufer.data(), n));
  }
}

// The echoed azar, the id asked for and the deadline must all match, so an answer from another id
// that copies the azar does not count as an echo.
bool Vecindario::eco_abierto(const Anuncio& a) const {
  const auto ahora = kit::ahora(ejecutor_);
  return std::any_of(abiertas_.begin(), abiertas_.end(), [&](const Abierta& x) {
    return x.azar == a.eco && x.buscado == a.id && ahora <= x.vence;
  });
}

void Vecindario::procesar(const Direccion& origen, std::span<const std::uint8_t> datos) {
  const auto ns = ahora_ns();
  // Primero el cupo del origen: un vecino que inunda no gasta lo de los demás.
  auto cupo = cupo_por_origen_.find(origen.address());
  if (cupo == cupo_por_origen_.end()) {
    // Bounds the map: with 256 addresses stored, the 257th empties it and enters alone, and the
    // other sources start again with a new quota when they next send.
    if (cupo_por_origen_.size() >= MAX_ORIGENES) cupo_por_origen_.clear();
    cupo = cupo_por_origen_.emplace(origen.address(), detalle::CupoPorSegundo(datos_.ajustes.comprobaciones_por_origen)).first;
  }
  if (!cupo->second.tomar(ns)) {
    ++estadisticas_.fuera_de_cupo;
    return;
  }
  auto m = descubrimiento::leer(datos);
  if (!m) {
    ++estadisticas_.malformados;
    return;
  }
  if (m->tipo == Tipo::pregunta) {
    // Questions for other ids are dropped before they can spend the reply quota.
    if (m->pregunta.buscado != datos_.id) return;
    if (!cupo_respuestas_.tomar(ns)) {
      ++estadisticas_.fuera_de_cupo;
      return;
    }
    ++estadisticas_.respuestas;
    // The reply goes to the multicast group on the known interfaces, not to origen alone. It
    // carries the question's azar as eco, which is how the asker recognises it as fresh.
    anunciar(Tipo::respuesta, m->pregunta.azar);
    return;
  }
  const auto& a = m->anuncio;
  // Judged before the signature is checked, so repeated or badly dated announcements do not use up
  // cupo_comprobaciones_. Our own announcements come back through multicast loopback and leave
  // here uncounted.
  switch (vecinos_.juzgar(a, pared_ms(), eco_abierto(a))) {
    case Veredicto::propio: return;
    case Veredicto::viejo:
    case Veredicto::fuera_de_hora: ++estadisticas_.viejos; return;
    case Veredicto::vale: break;
  }
  if (!cupo_comprobaciones_.tomar(ns)) {
    ++estadisticas_.fuera_de_cupo;
    return;
  }
  if (!anuncio_autentico(*m)) {
    ++estadisticas_.firmas_malas;
    return;
  }
  // Las direcciones de enlace valen por la interfaz por la que llegó el anuncio.
  unsigned long ambito = 0;
  // Stays 0 when the datagram came over IPv4 or from a global IPv6 address; utiles then discards
  // the link-local addresses it lists.
  if (origen.address().is_v6() && origen.address().to_v6().is_link_local()) ambito = origen.address().to_v6().scope_id();
  vecinos_.guardar(a, utiles(a.direcciones, ambito), kit::ahora(ejecutor_));
  ++estadisticas_.aceptados;
  // Wakes every search, whichever id was stored; each one looks up its own id again and goes back
  // to waiting if there is nothing.
  esperas_.avisar_todas();
}

// Sends a question, then waits and repeats it until an address appears or the time runs out. With
// a plazo of 2000 ms, questions leave at 0, 300 and 1000; the third wait is cut from 2000 to the
// 1000 remaining, and a last question leaves at 2000, whose answer can only serve a later call.
// The id is taken by value because the coroutine uses it after suspending.
kit::Tarea<kit::Cancelable<std::vector<Direccion>>> Vecindario::buscar(IdEquipo id) {
  auto yo = shared_from_this();
  if (auto ya = direcciones(id); !ya.empty() || cerrado_) co_return ya;
  const auto azar = azar_nuevo();
  const auto inicio = kit::ahora(ejecutor_);
  const auto plazo = std::chrono::duration_cast<kit::Duracion>(datos_.ajustes.plazo_busqueda);
  // The front is the oldest question. Once it is gone, a late answer to it has to pass the clock
  // and mark rules like any other announcement.
  if (abiertas_.size() >= MAX_ABIERTAS) abiertas_.erase(abiertas_.begin());
  // La pregunta sigue abierta un poco más que la búsqueda: una respuesta que
  // llega tarde todavía sirve a la llamada siguiente.
  abiertas_.push_back(Abierta{id, azar, inicio + 2 * plazo});
  preguntar(id, azar);
  for (const auto paso : REPETICIONES) {
    const auto queda = plazo - (kit::ahora(ejecutor_) - inicio);
    if (queda <= kit::Duracion::zero()) break;
    auto r = co_await kit::con_plazo(std::min<kit::Duracion>(paso, queda),
                                     kit::esperar_hasta(esperas_, [&]() -> std::optional<std::vector<Direccion>> {
                                       if (cerrado_) return std::vector<Direccion>{};
                                       auto d = direcciones(id);
                                       if (d.empty()) return std::nullopt;
                                       return d;
                                     }));
    // No value in r means this step's time ran out, so the question is repeated. Cancellation is
    // passed up to the caller instead of being reported as nothing found.
    if (r) {
      if (r->cancelada()) co_return kit::cancelada;
      co_return std::move(**r);
    }
    preguntar(id, azar);
  }
  co_return std::vector<Direccion>{};
}

// A question over the quota is skipped silently; buscar goes on waiting and tries again at its
// next step. The counter goes up once per question, not once per interface.
void Vecindario::preguntar(const IdEquipo& id, const Azar& azar) {
  if (cerrado_ || !cupo_preguntas_.tomar(ahora_ns())) return;
  const auto datos = escribir(Pregunta{id, azar});
  for (const auto& i : interfaces_) enviar_en(i, datos);
  ++estadisticas_.preguntas_enviadas;
}

kit::Tarea<void> Vecindario::ciclo() {
  auto yo = shared_from_this();
  // Turns an interval into whole one-second ticks, rounding down but never below 1, because the
  // result is used as a divisor: 2500 ms gives 2, and 400 ms gives 1 instead of 0.
  const auto tics = [](std::chrono::milliseconds m) {
    return std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::seconds>(m).count());
  };
  const auto cada_interfaces = tics(datos_.ajustes.intervalo_interfaces);
  const auto cada_anuncio = tics(datos_.ajustes.intervalo_anuncio);
  for (std::int64_t tic = 0; !cerrado_; ++tic) {
    // Runs on tick 0, before any announcement, because anunciar walks the list filled here.
    // Interfaces found then are announced at once, which is the first of the three initial
    // announcements; ticks 1 and 3 bring the others.
    if (tic % cada_interfaces == 0) revisar_interfaces();
    // Al arrancar, tres anuncios seguidos: el multicast se pierde sin avisar.
    if (tic == 1 || tic == 3 || (tic > 0 && tic % cada_anuncio == 0)) anunciar(Tipo::anuncio, Azar{});
    const auto ahora = kit::ahora(ejecutor_);
    std::erase_if(abiertas_, [&](const Abierta& a) { return a.vence < ahora; });
    if (!co_await temporizador_.esperar_hasta(ahora + TIC)) break;
  }
}

void Vecindario::revisar_interfaces() {
  auto r = interfaces_locales();
  if (!r) {
    // Warns once per run of failures, not at each review. Meanwhile the previous interface list
    // stays in use.
    if (!aviso_interfaces_) avisar(datos_.avisos, r.error().texto());
    aviso_interfaces_ = true;
    return;
  }
  aviso_interfaces_ = false;
  const auto g6 = asio::ip::make_address_v6(GRUPO_V6);
  const auto g4 = asio::ip::make_address_v4(GRUPO_V4);
  std::vector<const InterfazLocal*> nuevas;
  for (const auto& i : *r) {
    asio::error_code ec;
    bool cambio = false;
    const bool con_v6 = std::any_of(i.direcciones.begin(), i.direcciones.end(), [](auto& d) { return d.is_v6(); });
    if (s6_ && con_v6 && !unidas6_.contains(i.indice)) {
      s6_->set_option(asio::ip::multicast::join_group(g6, i.indice), ec);
      // address_in_use means the socket is already in the group. After any other error the index
      // stays out of the set, so the join is tried again at the next review.
      if (!ec || ec == asio::error::address_in_use) unidas6_.insert(i.indice);
      cambio = true;
    }
    for (const auto& d : i.direcciones) {
      // IPv4 joins by local address and IPv6 by interface index, hence the two separate sets.
      if (!s4_ || !d.is_v4() || unidas4_.contains(d.to_v4())) continue;
      s4_->set_option(asio::ip::multicast::join_group(g4, d.to_v4()), ec);
      unidas4_.insert(d.to_v4());
      cambio = true;
    }
    auto vieja = std::find_if(interfaces_.begin(), interfaces_.end(),
                              [&](const InterfazLocal& x) { return x.indice == i.indice; });
    // An interface already known counts as new if its addresses changed, so neighbours learn the
    // new ones without waiting for the periodic announcement.
    if (vieja == interfaces_.end() || vieja->direcciones != i.direcciones) cambio = true;
    if (cambio) nuevas.push_back(&i);
  }
  // Una interfaz que se fue se lleva su pertenencia al grupo; si vuelve, se
  // une otra vez.
  std::erase_if(unidas6_, [&](unsigned long x) {
    return std::none_of(r->begin(), r->end(), [&](const InterfazLocal& i) { return i.indice == x; });
  });
  std::erase_if(unidas4_, [&](const asio::ip::address_v4& x) {
    return std::none_of(r->begin(), r->end(), [&](const InterfazLocal& i) {
      return std::find(i.direcciones.begin(), i.direcciones.end(), asio::ip::address(x)) != i.direcciones.end();
    });
  });
  interfaces_ = std::move(*r);
  // Lo nuevo se anuncia ya, sin esperar al siguiente anuncio.
  for (const auto& i : interfaces_)
    for (const auto* n : nuevas)
      if (n->indice == i.indice) anunciar_en(i, Tipo::anuncio, Azar{});
}

// The order matters because the cut to MAX_DIRECCIONES removes from the end: link-local IPv6 goes
// first, then global IPv6, and IPv4 last. A family whose port is 0 contributes nothing.
std::vector<Direccion> Vecindario::anunciables(const InterfazLocal& i) const {
  std::vector<Direccion> v4, global6, enlace6;
  for (const auto& d : i.direcciones) {
    if (d.is_v4()) {
      if (datos_.puerto4 && !d.is_loopback()) v4.emplace_back(d, datos_.puerto4);
    } else if (datos_.puerto6) {
      auto x = d.to_v6();
      if (x.is_loopback() || x.is_v4_mapped() || x.is_multicast()) continue;
      if (x.is_link_local()) {
        // The scope makes the address usable on this machine and tells apart equal link-local
        // addresses on two interfaces, which propias would otherwise merge as duplicates.
        x.scope_id(i.indice);
        enlace6.emplace_back(x, datos_.puerto6);
      } else {
        global6.emplace_back(x, datos_.puerto6);
      }
    }
  }
  std::vector<Direccion> r = std::move(v4);
  r.insert(r.end(), global6.begin(), global6.end());
  r.insert(r.end(), enlace6.begin(), enlace6.end());
  if (r.size() > MAX_DIRECCIONES) r.resize(MAX_DIRECCIONES);
  return r;
}

std::vector<Direccion> Vecindario::propias() const {
  std::vector<Direccion> r;
  for (const auto& i : interfaces_)
    for (const auto& d : anunciables(i))
      if (std::find(r.begin(), r.end(), d) == r.end()) r.push_back(d);
  return r;
}

void Vecindario::anunciar(Tipo tipo, const Azar& eco) {
  for (const auto& i : interfaces_) anunciar_en(i, tipo, eco);
}

void Vecindario::anunciar_en(const InterfazLocal& i, Tipo tipo, const Azar& eco) {
  if (cerrado_) return;
  Anuncio a;
  a.tipo = tipo;
  a.id = datos_.id;
  // Marks must rise strictly, since receivers reject one equal to or below the last they accepted.
  // If the last was 1000 and the clock still reads 1000, this gives 1001; if the clock then goes
  // back to 900, it gives 1002. It also separates announcements sent on several interfaces within
  // one millisecond.
  ultima_marca_ = std::max(pared_ms(), ultima_marca_ + 1);
  a.marca_ms = ultima_marca_;
  a.azar = azar_nuevo();
  a.eco = eco;
  a.direcciones = anunciables(i);
  if (a.direcciones.empty()) return;
  // En el cable van sin ámbito: cada receptor pone el de su interfaz.
  for (auto& d : a.direcciones)
    if (d.address().is_v6()) {
      // to_v6 returns a copy, so the change has to be written back. It must happen before
      // anuncio_firmado builds the datagram from a.
      auto x = d.address().to_v6();
      x.scope_id(0);
      d.address(x);
    }
  auto datos = anuncio_firmado(a, datos_.semilla.bytes());
  if (!datos) return avisar(datos_.avisos, datos.error().texto());
  enviar_en(i, *datos);
  ++estadisticas_.anuncios_enviados;
}

void Vecindario::enviar_en(const InterfazLocal& i, std::span<const std::uint8_t> datos) {
  asio::error_code ec;
  // Un envío que falla (la interfaz se acaba de ir) no es un fallo del
  // vecindario: la próxima revisión de interfaces lo pone al día.
  if (s6_ && unidas6_.contains(i.indice)) {
    // The outgoing interface is a setting of the whole socket, so it is chosen again before each
    // send; the blocking send_to finishes before the next interface changes it.
    s6_->set_option(asio::ip::multicast::outbound_interface(static_cast<unsigned int>(i.indice)), ec);
    auto g = asio::ip::make_address_v6(GRUPO_V6);
    g.scope_id(i.indice);
    if (!ec) s6_->send_to(asio::buffer(datos.data(), datos.size()), asio::ip::udp::endpoint(g, datos_.ajustes.puerto), 0, ec);
  }
  if (!s4_) return;
  for (const auto& d : i.direcciones) {
    if (!d.is_v4()) continue;
    s4_->set_option(asio::ip::multicast::outbound_interface(d.to_v4()), ec);
    if (!ec)
      s4_->send_to(asio::buffer(datos.data(), datos.size()),
                   asio::ip::udp::endpoint(asio::ip::make_address_v4(GRUPO_V4), datos_.ajustes.puerto), 0, ec);
    break;  // una vez por interfaz basta
  }
}

}  // namespace nexo::descubrimiento
