// La API pública del endpoint.

#include <algorithm>

#include "conexion_interna.hpp"
#include "espera_cancelada.hpp"
#include "kit/cola.hpp"
#include "kit/plazo.hpp"
#include "nexo/endpoint.hpp"
#include "nucleo.hpp"
#include "tavro/id_corto.hpp"

namespace nexo {

using detalle::AsaConexion;
using detalle::AsaEndpoint;
using detalle::Nucleo;

// Keeps the first appearance of each URL and the order given: {a, b, a} becomes {a, b}.
ModoRelay ModoRelay::propios(std::vector<std::string> urls) {
  ModoRelay m{Tipo::propios, {}};
  for (auto& u : urls)
    if (std::find(m.urls.begin(), m.urls.end(), u) == m.urls.end()) m.urls.push_back(std::move(u));
  return m;
}

tavro::Resultado<Endpoint> Endpoint::abrir(const kit::Ejecutor& ejecutor, Ajustes ajustes) {
  // Being static, this runs once per process and its result is remembered: if it fails, later
  // calls to abrir fail too.
  static const bool iniciado = ngtcp2_crypto_ossl_init() == 0;
  if (!iniciado) return tavro::Error::mensaje("no se pudo iniciar el TLS de QUIC");
  // Settings filled in by hand may carry repeated URLs, so the list goes through propios again.
  if (ajustes.relay.tipo == ModoRelay::Tipo::propios) ajustes.relay = ModoRelay::propios(std::move(ajustes.relay.urls));
  auto n = std::make_shared<Nucleo>(ejecutor, std::move(ajustes));
  TAVRO_COMPROBAR(n->abrir());
  auto asa = std::make_shared<AsaEndpoint>(std::move(n));
  if (asa->nucleo->ajustes().descubrimiento) {
    // A family without a socket keeps port 0; with several sockets of one family, the last one's
    // port stays.
    std::uint16_t puerto4 = 0, puerto6 = 0;
    for (std::size_t i = 0; i < asa->nucleo->puertos().size(); ++i) {
      const auto local = asa->nucleo->local(i);
      (local.address().is_v6() ? puerto6 : puerto4) = local.port();
    }
    TAVRO_PROBAR(asa->alcance, descubrimiento::AlcanceLocal::iniciar(ejecutor, asa->nucleo->ajustes(),
                                                                     asa->nucleo->id(), puerto4, puerto6));
  }
  return Endpoint(std::move(asa));
}

Nucleo& Endpoint::n() const { return *asa_->nucleo; }
const IdEquipo& Endpoint::id() const { return n().id(); }
std::vector<std::uint16_t> Endpoint::puertos() const { return n().puertos(); }
const ModoRelay& Endpoint::relay() const { return n().ajustes().relay; }
bool Endpoint::descubrimiento() const { return n().ajustes().descubrimiento; }
std::vector<Direccion> Endpoint::direcciones_conocidas(const IdEquipo& id) const { return n().direcciones(id); }
void Endpoint::cerrar() {
  if (asa_->alcance) asa_->alcance->cerrar();
  n().cerrar();
}
std::vector<Direccion> Endpoint::candidatos() const {
  return asa_->alcance ? asa_->alcance->candidatos() : std::vector<Direccion>{};
}
EstadisticasDescubrimiento Endpoint::estadisticas_descubrimiento() const {
  return asa_->alcance ? asa_->alcance->estadisticas() : EstadisticasDescubrimiento{};
}
bool Endpoint::tiene_relay() const { return n().tiene_relay(); }

kit::Tarea<std::vector<Direccion>> Endpoint::buscar_direcciones(const IdEquipo& id) {
  // The coroutine holds its own reference, so the Nucleo outlives the suspension even if the
  // Endpoint goes away meanwhile.
  auto nucleo = asa_->nucleo;
  if (!nucleo->ajustes().descubrimiento) co_return std::vector<Direccion>{};
  co_return co_await nucleo->buscar_en_relays(id);
}

kit::Tarea<bool> Endpoint::esperar_relay() const {
  auto nucleo = asa_->nucleo;
  // The predicate has three answers: true when a relay is ready, false when none can be expected
  // any more, and nullopt to keep waiting. A cancelled wait also ends as false.
  auto r = co_await kit::esperar_hasta(nucleo->esperas_relay(), [&]() -> std::optional<bool> {
    if (nucleo->tiene_relay()) return true;
    if (nucleo->cerrado() || !nucleo->con_relays()) return false;
    return std::nullopt;
  });
  co_return !r.cancelada() && *r;
}
EstadisticasEndpoint Endpoint::estadisticas() const { return n().estadisticas(); }
std::optional<tavro::Error> Endpoint::fallo() const { return n().fallo(); }

// Waking up promises nothing, so each turn checks again for closure and for a pending attempt, and
// only then signs up to wait. The caller gets nullopt both when the endpoint closes and when the
// wait is cancelled.
kit::Tarea<std::optional<Entrante>> Endpoint::aceptar() {
  auto nucleo = asa_->nucleo;
  kit::Espera espera(co_await asio::this_coro::executor);
  for (;;) {
    if (nucleo->cerrado()) co_return std::nullopt;
    if (auto i = nucleo->tomar_intento()) co_return Entrante(nucleo, std::move(i));
    kit::Apunte apunte(nucleo->esperas_intentos(), espera);
    if (!co_await espera.esperar()) co_return std::nullopt;
  }
}

kit::Tarea<kit::Cancelable<void>> Endpoint::cerrado() {
  auto nucleo = asa_->nucleo;
  kit::Espera espera(co_await asio::this_coro::executor);
  // Closing is not enough: it also waits until no readers are left alive.
  while (!nucleo->cerrado() || nucleo->lectores_vivos() > 0) {
    kit::Apunte apunte(nucleo->esperas_cierre(), espera);
    if (!co_await espera.esperar()) co_return kit::cancelada;
  }
  co_return kit::Cancelable<void>{};
}

namespace {
// Si una dirección no contesta en este tiempo, se prueba además la siguiente:
// una pista vieja no debe gastarse todo el plazo de la llamada.
constexpr auto ESCALON = std::chrono::milliseconds(250);

// Results arrive in the order the handshakes end, so each one carries its position in pistas and
// intentos.
struct Intento {
  std::size_t indice;
  tavro::Hecho resultado;
};
}  // namespace

// Runs a staggered race between addresses and returns the first connection whose handshake
// succeeds. With three addresses, no relay and no answers, attempts start at about 0, 250 and 500
// ms; with a relay in front, the first two start together. A handshake that fails early brings the
// next launch forward.
kit::Tarea<tavro::Resultado<Conexion>> Endpoint::conectar(const IdEquipo& id, std::vector<Direccion> pistas) {
  auto nucleo = asa_->nucleo;
  auto alcance = asa_->alcance;
  // id is a reference and this coroutine suspends several times, so it works on its own copy.
  const IdEquipo destino = id;
  for (const auto& d : nucleo->direcciones(destino))
    if (std::find(pistas.begin(), pistas.end(), d) == pistas.end()) pistas.push_back(d);
  if (nucleo->ajustes().descubrimiento)
    for (const auto& d : co_await nucleo->buscar_en_relays(destino))
      if (std::find(pistas.begin(), pistas.end(), d) == pistas.end()) pistas.push_back(d);
  const auto via = nucleo->via_para(destino);
  // Lo aprendido en la red local va detrás de las pistas; si no hay nada
  // más (ni relay por el que llamar), se pregunta en la red y se espera a
  // que conteste.
  if (alcance) {
    auto halladas = co_await alcance->direcciones_de(destino, pistas.empty() && !via);
    if (halladas.cancelada()) co_return detalle::espera_cancelada();
    for (const auto& d : *halladas)
      if (std::find(pistas.begin(), pistas.end(), d) == pistas.end()) pistas.push_back(d);
  }
  // Por el relay a la vez que por la primera dirección: si hay camino
  // directo gana él, y si no, el relay no ha esperado a nadie.
  std::size_t inmediatas = 1;
  if (via) {
    pistas.insert(pistas.begin(), *via);
    inmediatas = 2;
  }
  if (pistas.empty())
    co_return tavro::Error::mensaje("no se conoce ninguna dirección de " + tavro::id_corto(destino) +
                                    (alcance ? ", no contestó en la red local" : "") + " y el endpoint no tiene relay");
  const auto ejecutor = co_await asio::this_coro::executor;
  // Each attempt sends at most one result, so with one place per address intentar_enviar does not
  // run out of room.
  auto canal = kit::cola<Intento>(pistas.size());
  std::vector<std::optional<Conexion>> intentos(pistas.size());
  std::optional<tavro::Error> ultimo;
  std::size_t lanzados = 0, terminados = 0;
  while (terminados < pistas.size()) {
    if (lanzados < pistas.size()) {
      auto c = nucleo->crear_cliente(destino, pistas[lanzados]);
      if (c) {
        intentos[lanzados].emplace(std::make_shared<AsaConexion>(std::move(*c)));
        // Everything the coroutine needs comes in as parameters, which are copied into its frame;
        // captures would live in the lambda, a temporary that is gone before the handshake ends.
        kit::lanzar(ejecutor, [](Conexion c, std::size_t i, kit::Emisor<Intento> tx) -> kit::Tarea<void> {
          auto h = co_await c.handshake();
          tx.intentar_enviar(Intento{i, std::move(h)});
        }(*intentos[lanzados], lanzados, canal.first));
      } else {
        // An attempt that could not be created sends nothing through the channel, so it is counted
        // as finished here; otherwise the loop would wait for a result that never comes.
        ultimo = std::move(c).error();
        ++terminados;
      }
      ++lanzados;
      if (lanzados < inmediatas && lanzados < pistas.size()) continue;
    }
    std::optional<kit::Cancelable<std::optional<Intento>>> r;
    if (lanzados < pistas.size())
      r = co_await kit::con_plazo(ESCALON, canal.second.recibir());
    else if (terminados < pistas.size())
      r = co_await canal.second.recibir();
    if (r && r->cancelada()) {
      // Quien llamó dejó de esperar: los intentos en vuelo se cierran.
      for (auto& otra : intentos)
        if (otra) otra->cerrar(0, "");
      co_return detalle::espera_cancelada();
    }
    if (!r || !**r) continue;  // escalón vencido: se lanza la siguiente
    ++terminados;
    auto& [indice, resultado] = ***r;
    if (!resultado) {
      ultimo = std::move(resultado).error();
      intentos[indice].reset();
      continue;
    }
    // Gana la primera; las demás se cierran.
    auto ganadora = std::move(*intentos[indice]);
    // The slot must be emptied before the loop below, which closes every connection still held
    // there and would otherwise reach the winner's moved-from object.
    intentos[indice].reset();
    for (auto& otra : intentos)
      if (otra) otra->cerrar(0, "");
    co_return ganadora;
  }
  // ultimo has a value here: pistas was not empty, and each address that finished without winning
  // left its error.
  co_return std::move(*ultimo).contexto("no se pudo conectar con " + tavro::id_corto(destino));
}

// --- Entrante ------------------------------------------------------------------

Entrante::Entrante(std::shared_ptr<Nucleo> nucleo, std::shared_ptr<detalle::IntentoEntrante> intento)
    : nucleo_(std::move(nucleo)), intento_(std::move(intento)) {}
Entrante::Entrante(Entrante&&) noexcept = default;
Entrante& Entrante::operator=(Entrante&& o) noexcept {
  if (this != &o) {
    // The attempt this object still held is rejected before being replaced, so it does not stay
    // unanswered.
    rechazar();
    nucleo_ = std::move(o.nucleo_);
    intento_ = std::move(o.intento_);
  }
  return *this;
}
Entrante::~Entrante() { rechazar(); }

Direccion Entrante::remoto() const { return intento_ ? intento_->remoto : Direccion{}; }

// Calling it again does nothing, because intento_ is already empty; the destructor relies on this
// after aceptar or a move.
void Entrante::rechazar() {
  if (nucleo_ && intento_) nucleo_->rechazar(*intento_);
  intento_.reset();
}

tavro::Resultado<Conexion> Entrante::aceptar() {
  if (!nucleo_ || !intento_) return tavro::Error::mensaje("el intento ya se resolvió");
  auto c = nucleo_->aceptar(*intento_);
  // The attempt counts as resolved whether or not aceptar succeeded: the destructor will not
  // reject it, and a second call gets the error above.
  intento_.reset();
  if (!c) return std::move(c).error();
  return Conexion(std::make_shared<AsaConexion>(std::move(*c)));
}

}  // namespace nexo
