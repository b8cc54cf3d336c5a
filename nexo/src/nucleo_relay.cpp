// Lo del núcleo que tiene que ver con los relays: sus sesiones, los caminos
// por ellos (las direcciones de vias_relay.hpp), la búsqueda de direcciones y
// la perforación de los NAT: los dos lados se cuentan sus candidatos por el
// relay, se sondean a la vez, y el que llamó migra la conexión al camino
// directo en cuanto un sondeo del otro le llega (ngtcp2 valida el camino).
// Si no se llegó, se vuelve a probar más tarde mientras la conexión siga por
// el relay: lo que cerró el paso un rato (una pérdida, un cortafuegos, el NAT
// que aún no había abierto) no la deja en el relay para siempre.

#include <algorithm>

#include "cliente_relay.hpp"
#include "conexion_interna.hpp"
#include "kit/plazo.hpp"
#include "nucleo.hpp"
#include "relay_trama.hpp"

namespace nexo::detalle {

namespace {
using namespace std::chrono_literals;
// Los relays por omisión del transporte: ninguno, porque no hay relays
// públicos de este sistema; cada red pone los suyos.
const std::vector<std::string> RELAYS_PREDETERMINADOS{};
constexpr auto PLAZO_BUSQUEDA = 500ms;
constexpr int RONDAS_SONDEO = 25;
constexpr auto ENTRE_SONDEOS = 120ms;
constexpr std::size_t MAX_CANDIDATOS_REMOTOS = 64;
// El primer reintento a los 10 s y luego al doble cada vez, hasta uno cada
// 5 minutos: con dos NAT simétricos nunca se llega, y entonces los sondeos
// (unos pocos KB por vez) no deben ser cosa de cada momento.
constexpr std::chrono::milliseconds PRIMER_REINTENTO = 10s;
constexpr std::chrono::milliseconds REINTENTO_MAXIMO = 300s;
}  // namespace

void Nucleo::iniciar_relays() {
  vias_.familia(!sockets_.empty() && sockets_[0]->local().address().is_v6());
  const auto& urls =
      ajustes_.relay.tipo == ModoRelay::Tipo::propios ? ajustes_.relay.urls
      : ajustes_.relay.tipo == ModoRelay::Tipo::predeterminado ? RELAYS_PREDETERMINADOS
                                                               : std::vector<std::string>{};
  for (const auto& texto : urls) {
    auto url = leer_url_relay(texto);
    if (!url) {
      avisar(url.error().texto());
      continue;
    }
    relays_.push_back(std::make_shared<ClienteRelay>(weak_from_this(), relays_.size(), std::move(*url)));
  }
  for (auto& r : relays_) r->iniciar();
}

void Nucleo::parar_relays() {
  for (auto& r : relays_) r->parar();
  esperas_relay_.avisar_todas();
}

bool Nucleo::tiene_relay() const {
  return std::any_of(relays_.begin(), relays_.end(), [](const auto& r) { return r->arriba(); });
}

std::optional<Direccion> Nucleo::via_para(const IdEquipo& id) {
  if (relays_.empty()) return std::nullopt;
  std::size_t elegido = 0;
  for (std::size_t i = 0; i < relays_.size(); ++i)
    if (relays_[i]->arriba()) {
      elegido = i;
      break;
    }
  // Sin sesión todavía, se llama igual por el primero: QUIC reenvía y la
  // sesión puede llegar durante la llamada.
  return vias_.direccion(elegido, id);
}

kit::Tarea<std::vector<Direccion>> Nucleo::buscar_en_relays(const IdEquipo& id) {
  auto yo = shared_from_this();
  std::vector<Direccion> todas;
  auto lista = relays_;
  for (auto& r : lista) {
    if (!r->arriba()) continue;
    for (const auto& d : co_await r->buscar(id, PLAZO_BUSQUEDA))
      if (std::find(todas.begin(), todas.end(), d) == todas.end()) todas.push_back(d);
  }
  co_return todas;
}

void Nucleo::relay_arriba(std::size_t relay) {
  esperas_relay_.avisar_todas();
  publicar(relay);
}

// Con la dirección pública recién sabida, se cuenta otra vez a los que ya
// hablan con nosotros por el relay: sin ella no hay perforación posible.
void Nucleo::relay_observado(std::size_t relay) {
  publicar(relay);
  std::vector<std::shared_ptr<ConexionInterna>> por_relay;
  for (const auto& c : conexiones_)
    if (c->estado() == ConexionInterna::Estado::lista && ViasRelay::es_via(c->remoto())) por_relay.push_back(c);
  for (const auto& c : por_relay) conexion_por_relay_lista(*c);
}

std::vector<Direccion> Nucleo::candidatos_propios() const {
  std::vector<Direccion> c;
  const auto anadir = [&](const Direccion& d) {
    if (std::find(c.begin(), c.end(), d) == c.end() && c.size() < relay::MAX_DIRECCIONES) c.push_back(d);
  };
  for (const auto& r : relays_)
    for (const auto& d : r->observadas()) anadir(d);
  // La dirección de esta red con el puerto del socket: la que sirve a un
  // equipo tras el mismo NAT.
  for (const auto& r : relays_) {
    if (!r->local()) continue;
    for (const auto& s : sockets_)
      if (s->local().address().is_v6() == r->local()->is_v6()) anadir(Direccion(*r->local(), s->local().port()));
  }
  return c;
}

void Nucleo::publicar(std::size_t relay) {
  if (!ajustes_.descubrimiento || relay >= relays_.size()) return;
  const auto c = candidatos_propios();
  if (!c.empty()) relays_[relay]->publicar(c);
}

bool Nucleo::enviar_por_relay(const Direccion& via, std::span<const std::uint8_t> datos, std::size_t segmento) {
  auto v = vias_.via(via);
  if (!v || v->relay >= relays_.size() || segmento == 0) return true;
  for (std::size_t i = 0; i < datos.size(); i += segmento)
    relays_[v->relay]->enviar_datagrama(v->id, datos.subspan(i, std::min(segmento, datos.size() - i)));
  return true;
}

void Nucleo::por_relay(std::size_t relay, const IdEquipo& de, std::span<const std::uint8_t> paquete) {
  if (cerrado_ || sockets_.empty()) return;
  // El relay solo lleva QUIC: un sondeo por aquí no significa nada.
  if (leer_sondeo(paquete)) return;
  procesar(0, vias_.direccion(relay, de), paquete);
}

void Nucleo::enviar_crudo(const Direccion& destino, std::span<const std::uint8_t> datos) {
  if (cerrado_fisico_) return;
  if (const auto s = socket_para(destino)) (void)sockets_[*s]->enviar(destino, datos);
}

std::shared_ptr<ConexionInterna> Nucleo::relayada_con(const IdEquipo& id) const {
  for (const auto& c : conexiones_)
    if (c->estado() == ConexionInterna::Estado::lista && c->id_remoto() == id && ViasRelay::es_via(c->remoto()))
      return c;
  return nullptr;
}

void Nucleo::conexion_por_relay_lista(const ConexionInterna& c) {
  if (!ajustes_.perforar_nat || !c.id_remoto()) return;
  auto v = vias_.via(c.remoto());
  if (!v || v->relay >= relays_.size()) return;
  const auto propios = candidatos_propios();
  if (!propios.empty()) relays_[v->relay]->enviar_candidatos(*c.id_remoto(), propios);
  intentar_perforar(*c.id_remoto());
}

void Nucleo::candidatos_de(std::size_t relay, const IdEquipo& de, std::vector<Direccion> candidatos) {
  if (!ajustes_.perforar_nat) return;
  // Solo se guardan los de quien se va a sondear; un id cualquiera del relay
  // no nos hace mandar paquetes a ningún sitio sin una conexión con él.
  if (!candidatos_remotos_.contains(de) && candidatos_remotos_.size() >= MAX_CANDIDATOS_REMOTOS)
    candidatos_remotos_.erase(candidatos_remotos_.begin());
  candidatos_remotos_[de] = std::move(candidatos);
  // Si el otro vuelve a probar (su reintento) y aquí no se sondea, se le
  // cuentan los propios: así sondean los dos a la vez, que es lo que abre
  // los dos NAT. Una sola vez por intento: mientras se sondea, no se contesta.
  if (!perforando_.contains(de) && relayada_con(de) && relay < relays_.size()) {
    const auto propios = candidatos_propios();
    if (!propios.empty()) relays_[relay]->enviar_candidatos(de, propios);
  }
  intentar_perforar(de);
}

void Nucleo::intentar_perforar(const IdEquipo& id) {
  if (perforando_.contains(id) || !candidatos_remotos_.contains(id) || !relayada_con(id)) return;
  perforando_.insert(id);
  kit::lanzar(ejecutor_, perforar(id));
}

// Los dos lados sondean a la vez durante unos segundos: el primer paquete de
// cada uno abre su NAT hacia el otro, y los siguientes ya pasan.
kit::Tarea<void> Nucleo::perforar(IdEquipo id) {
  auto yo = shared_from_this();
  const auto paquete = sondeo(TipoSondeo::sondeo, id_);
  for (int ronda = 0; ronda < RONDAS_SONDEO && !cerrado_; ++ronda) {
    auto c = relayada_con(id);
    if (!c) break;  // ya migró, o se cerró
    if (auto it = candidatos_remotos_.find(id); it != candidatos_remotos_.end())
      for (const auto& d : it->second) enviar_crudo(d, paquete);
    (void)co_await kit::dormir(ENTRE_SONDEOS);
  }
  perforando_.erase(id);
  candidatos_remotos_.erase(id);
  if (cerrado_) co_return;
  // Solo la primera vez que no se llega: los reintentos fallidos de un NAT
  // que no deja pasar no dicen nada nuevo.
  if (relayada_con(id) && !reintentos_.contains(id))
    avisar("la perforación no abrió un camino directo: sigue por el relay y se reintentará");
  programar_reintento(id);
}

void Nucleo::programar_reintento(const IdEquipo& id, bool doblar) {
  // Pasó a directo, o ya no hay conexión por el relay: nada que reintentar.
  if (!relayada_con(id)) {
    reintentos_.erase(id);
    return;
  }
  auto& r = reintentos_[id];
  if (r.espera.count() == 0) r.espera = PRIMER_REINTENTO;
  else if (doblar) r.espera = std::min(r.espera * 2, REINTENTO_MAXIMO);
  r.turno = ++turnos_reintento_;
  kit::lanzar(ejecutor_, reintentar_perforacion(id, r.turno, r.espera));
}

kit::Tarea<void> Nucleo::reintentar_perforacion(IdEquipo id, std::uint64_t turno, std::chrono::milliseconds espera) {
  auto yo = shared_from_this();
  // Duerme la espera, o hasta que el endpoint se cierre (que avisa a las
  // esperas de los relays).
  (void)co_await kit::con_plazo(espera, kit::esperar_hasta(esperas_relay_, [this]() {
    return cerrado_ ? std::optional<bool>(true) : std::nullopt;
  }));
  if (cerrado_) co_return;
  const auto r = reintentos_.find(id);
  if (r == reintentos_.end() || r->second.turno != turno) co_return;  // lo sustituyó otro
  const auto c = relayada_con(id);
  if (!c) {
    reintentos_.erase(r);
    co_return;
  }
  // Una perforación en marcha (la empezó el otro) programa la siguiente al acabar.
  if (perforando_.contains(id)) co_return;
  conexion_por_relay_lista(*c);
  // La perforación empieza cuando el otro conteste con los suyos, y al acabar
  // programa la siguiente. Por si no contesta (aún no sabe su dirección
  // pública), queda otra vuelta con la misma espera, que esa sustituye.
  if (!perforando_.contains(id)) programar_reintento(id, false);
}

void Nucleo::sondeo_recibido(std::size_t socket, const Direccion& origen, const Sondeo& s) {
  auto c = relayada_con(s.id);
  if (!c) return;  // sin conexión por relay con ese id, no se contesta a nadie
  if (s.tipo == TipoSondeo::sondeo) {
    const auto r = sondeo(TipoSondeo::respuesta, id_);
    (void)sockets_[socket]->enviar(origen, r);
  }
  if (c->cliente()) c->migrar_a(socket, origen);
}

}  // namespace nexo::detalle
