/*
 * Keeps a session open with one relay: bucle() repeats sesion() with growing pauses until parar()
 * is called or the Nucleo is gone. A session connects, asks for the HTTP upgrade and reads frames
 * that tratar() handles: it answers the challenge with a signature, and the welcome sets arriba_,
 * without which poner() queues nothing. Beside the reader, one task writes out the queue in
 * salida_ and another watches the deadlines through ultima_; observar() joins them after the
 * welcome. flujo_ and salida_ belong to the current session and are replaced in the next.
 */
#include "cliente_relay.hpp"

#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <algorithm>

#include "kit/plazo.hpp"
#include "nucleo.hpp"
#include "relay_flujo.hpp"
#include "relay_salida.hpp"
#include "relay_trama.hpp"
#include "tavro/aleatorio.hpp"

namespace nexo::detalle {

namespace {

using namespace std::chrono_literals;
using tavro::Error;

constexpr auto PLAZO_SALUDO = 10s;       // conectar, TLS, upgrade y prueba
// Counted from the last read, so what this side sends does not extend it; three beats of 15 s fit
// inside.
constexpr auto PLAZO_SILENCIO = 45s;     // sin nada del servidor, la sesión está muerta
constexpr auto LATIDO = 15s;
constexpr auto ESPERA_MINIMA = 1s;
constexpr auto ESPERA_MAXIMA = 60s;
constexpr auto SESION_ESTABLE = 30s;     // tras tanto arriba, la espera vuelve a la mínima
constexpr auto OBSERVAR_PRONTO = 500ms;  // reenvío de la ficha UDP mientras no se ve
constexpr auto OBSERVAR_LUEGO = 25s;     // y después, para que el NAT no olvide el puerto
constexpr std::size_t SALIDA_MAXIMA = 1024;
constexpr std::size_t MAX_OBSERVADAS = 4;
constexpr std::size_t MAX_ENCONTRADOS = 64;

std::span<const std::uint8_t> bytes(std::string_view t) {
  return {reinterpret_cast<const std::uint8_t*>(t.data()), t.size()};
}

// Ed25519 signs the whole message in one call and takes no separate digest, hence the null one in
// EVP_DigestSignInit. The || chain stops at the first failure, so a null key or context does not
// reach the signing calls.
tavro::Resultado<std::array<std::uint8_t, relay::LARGO_FIRMA>> firmar(std::span<const std::uint8_t> semilla,
                                                                     std::span<const std::uint8_t> mensaje) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> llave(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, semilla.data(), semilla.size()), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::array<std::uint8_t, relay::LARGO_FIRMA> firma{};
  std::size_t largo = firma.size();
  if (!llave || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, llave.get()) != 1 ||
      EVP_DigestSign(ctx.get(), firma.data(), &largo, mensaje.data(), mensaje.size()) != 1 || largo != firma.size())
    return Error::mensaje("no se pudo firmar el reto del relay");
  return firma;
}

}  // namespace

// The Nucleo must be alive at this point, because its executor is taken through lock() without a
// check. Afterwards just the weak pointer is kept, so the client does not prolong its life.
ClienteRelay::ClienteRelay(std::weak_ptr<Nucleo> nucleo, std::size_t indice, UrlRelay url)
    : nucleo_(nucleo), indice_(indice), url_(std::move(url)), ejecutor_(nucleo.lock()->ejecutor()) {}

// Defined here because the header only declares Flujo, and unique_ptr needs the complete type to
// destroy it.
ClienteRelay::~ClienteRelay() = default;

// bucle() calls shared_from_this(), so the object must already be owned by a shared_ptr.
void ClienteRelay::iniciar() { kit::lanzar(ejecutor_, bucle()); }

// The flags change first, so that whoever wakes up from the closing or the notice already finds
// them set. The notice reaches both pending searches and the pause between sessions.
void ClienteRelay::parar() {
  parado_ = true;
  arriba_ = false;
  if (salida_) salida_->terminar();
  if (flujo_) flujo_->cerrar();
  esperas_encontrados_.avisar_todas();
}

bool ClienteRelay::poner(std::vector<std::uint8_t> trama) { return arriba_ && salida_ && salida_->poner(std::move(trama)); }

void ClienteRelay::enviar_datagrama(const IdEquipo& destino, std::span<const std::uint8_t> paquete) {
  // poner() checks arriba_ as well; asking here first avoids encoding a packet that would be
  // dropped.
  if (!arriba_ || paquete.size() + 32 > relay::CUERPO_MAXIMO) return;
  poner(relay::codificar(relay::TipoTrama::datagrama, relay::cuerpo_con_id(destino, paquete)));
}

void ClienteRelay::enviar_candidatos(const IdEquipo& destino, std::span<const Direccion> candidatos) {
  std::vector<std::uint8_t> c;
  relay::poner_direcciones(c, candidatos);
  poner(relay::codificar(relay::TipoTrama::candidatos, relay::cuerpo_con_id(destino, c)));
}

void ClienteRelay::publicar(std::span<const Direccion> direcciones) {
  std::vector<std::uint8_t> c;
  relay::poner_direcciones(c, direcciones);
  poner(relay::codificar(relay::TipoTrama::publicar, c));
}

kit::Tarea<std::vector<Direccion>> ClienteRelay::buscar(const IdEquipo& id, std::chrono::milliseconds plazo) {
  auto yo = shared_from_this();
  // Forgets an earlier answer for this id, so the wait below can end only with one that arrives
  // after this request.
  encontrados_.erase(id);
  if (!poner(relay::codificar(relay::TipoTrama::buscar, relay::cuerpo_con_id(id, {})))) co_return std::vector<Direccion>{};
  // The lambda keeps id by reference across the suspension, so the caller's object must live until
  // the task ends. A stop or a fallen session yields an empty list instead of using up the whole
  // deadline.
  auto r = co_await kit::con_plazo(plazo, kit::esperar_hasta(esperas_encontrados_, [this, &id]() {
    std::optional<std::vector<Direccion>> v;
    if (auto it = encontrados_.find(id); it != encontrados_.end()) {
      v = std::move(it->second);
      encontrados_.erase(it);
    } else if (parado_ || !arriba_) {
      v.emplace();
    }
    return v;
  }));
  // An empty r means the deadline passed; a cancelled wait gives the same empty list.
  if (!r || r->cancelada()) co_return std::vector<Direccion>{};
  co_return std::move(**r);
}

kit::Tarea<void> ClienteRelay::bucle() {
  auto yo = shared_from_this();
  auto espera = std::chrono::duration_cast<std::chrono::milliseconds>(ESPERA_MINIMA);
  bool avisado = false;
  while (!parado_) {
    const auto inicio = kit::ahora(ejecutor_);
    auto r = co_await sesion();
    const bool estuvo_arriba = arriba_;
    arriba_ = false;
    observadas_.clear();
    esperas_encontrados_.avisar_todas();
    if (parado_) break;
    auto n = nucleo_.lock();
    if (!n) break;
    // Se avisa al caer una sesión hecha y al primer fallo seguido, no en cada reintento.
    if (estuvo_arriba || !avisado)
      n->avisar("el relay " + url_.texto + (estuvo_arriba ? " se cayó" : " no contesta") +
                (r ? std::string() : ": " + r.error().texto()));
    avisado = !estuvo_arriba;
    // inicio is taken before connecting, so the 30 s include the connection and the greeting.
    if (kit::ahora(ejecutor_) - inicio >= SESION_ESTABLE) espera = ESPERA_MINIMA;
    // Con un cuarto al azar arriba o abajo, para que no vuelvan todos a la vez.
    std::uint32_t azar = 0;
    tavro::bytes_al_azar({reinterpret_cast<std::uint8_t*>(&azar), sizeof azar});
    // With a wait of 1000 ms the margin is 250: 750 plus a remainder from 0 to 500 gives between
    // 750 and 1250 ms.
    const auto margen = espera.count() / 4;
    const auto esta = std::chrono::milliseconds(espera.count() - margen + (margen ? azar % (2 * margen + 1) : 0));
    // Releases the strong reference before the pause, which would otherwise keep the Nucleo alive
    // while nothing happens.
    n.reset();
    (void)co_await kit::con_plazo(esta, kit::esperar_hasta(esperas_encontrados_, [this]() {
      // parar() notifies this same list, so the pause is cut short; notices meant for searches
      // return nullopt and the wait goes on.
      return parado_ ? std::optional<bool>(true) : std::nullopt;
    }));
    // The pauses run 1, 2, 4, 8, 16, 32 and then 60 s, since 64 goes over the maximum.
    espera = std::min(espera * 2, std::chrono::duration_cast<std::chrono::milliseconds>(ESPERA_MAXIMA));
  }
}

kit::Tarea<tavro::Hecho> ClienteRelay::conectar() {
  asio::ip::tcp::resolver resolutor(ejecutor_);
  asio::error_code ec;
  const auto destinos = co_await resolutor.async_resolve(url_.anfitrion, std::to_string(url_.puerto),
                                                         asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return Error::mensaje("no se pudo resolver " + url_.anfitrion + ": " + ec.message());
  std::unique_ptr<relay::Flujo> flujo;
  if (url_.tls) {
    // El certificado del relay se comprueba como el de cualquier sitio HTTPS:
    // con las autoridades del sistema y contra el nombre (o la IP) de la URL.
    if (!tls_) {
      tls_ = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
      tls_->set_default_verify_paths(ec);
      tls_->set_verify_mode(asio::ssl::verify_peer);
      SSL_CTX_set_min_proto_version(tls_->native_handle(), TLS1_2_VERSION);
    }
    flujo = std::make_unique<relay::FlujoTls>(ejecutor_, *tls_);
  } else {
    flujo = std::make_unique<relay::FlujoTcp>(ejecutor_);
  }
  // Stored before connecting, so that parar() and the deadline task can close it while the
  // connection or the TLS handshake is pending.
  flujo_ = std::move(flujo);
  co_await asio::async_connect(flujo_->socket(), destinos, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return Error::mensaje("no se pudo conectar con " + url_.texto + ": " + ec.message());
  flujo_->socket().set_option(asio::ip::tcp::no_delay(true), ec);
  // The name may resolve to several addresses; the one that accepted the connection is kept,
  // because observar() sends its UDP there.
  ip_relay_ = flujo_->socket().remote_endpoint(ec).address();
  if (url_.tls) {
    auto& s = static_cast<relay::FlujoTls&>(*flujo_).crudo();
    SSL* ssl = s.native_handle();
    asio::error_code ec_ip;
    // The parsed address is discarded: only ec_ip matters, to tell a literal IP from a name. An IP
    // is checked against the certificate's IP entries and sent without SNI, which admits names
    // only. Either setting must be in place before the handshake.
    asio::ip::make_address(url_.anfitrion, ec_ip);
    if (!ec_ip) {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), url_.anfitrion.c_str());
    } else {
      SSL_set_tlsext_host_name(ssl, url_.anfitrion.c_str());
      SSL_set1_host(ssl, url_.anfitrion.c_str());
    }
    co_await s.async_handshake(asio::ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return Error::mensaje("el TLS con " + url_.texto + " falló: " + ec.message());
  }
  co_return tavro::Hecho{};
}

kit::Tarea<tavro::Hecho> ClienteRelay::sesion() {
  auto yo = shared_from_this();
  ultima_ = kit::ahora(ejecutor_);
  // One flag per session, shared because the watching task may wake up to 250 ms after this one
  // has finished. Seeing it false, it leaves without touching the flow of the next session.
  auto vivo = std::make_shared<bool>(true);
  // Vigila los plazos y manda los latidos de esta sesión.
  kit::lanzar(ejecutor_, [](std::shared_ptr<ClienteRelay> c, std::shared_ptr<bool> vivo) -> kit::Tarea<void> {
    auto ultimo_latido = kit::ahora(c->ejecutor_);
    while (*vivo && !c->parado_) {
      (void)co_await kit::dormir(250ms);
      if (!*vivo) break;
      const auto ahora = kit::ahora(c->ejecutor_);
      // Until the welcome the limit is 10 s, and afterwards 45 s without reading anything.
      if (ahora - c->ultima_ > (c->arriba_ ? PLAZO_SILENCIO : PLAZO_SALUDO)) {
        // Closing the flow makes the pending operation fail, so the session ends along its usual
        // path and cleans up there.
        if (c->flujo_) c->flujo_->cerrar();
        break;
      }
      if (c->arriba_ && ahora - ultimo_latido >= LATIDO) {
        ultimo_latido = ahora;
        c->poner(relay::codificar(relay::TipoTrama::latido, {}));
      }
    }
  }(yo, vivo));
  // The steps go in an inner coroutine so that an early exit from the macros returns here and the
  // cleanup below still runs. It takes c as a parameter, not a capture: parameters live in the
  // coroutine frame, while the temporary lambda does not.
  auto r = co_await [](ClienteRelay& c) -> kit::Tarea<tavro::Hecho> {
    TAVRO_CO_COMPROBAR(co_await c.conectar());
    auto& flujo = *c.flujo_;
    const std::string peticion = "GET /nexo/relay HTTP/1.1\r\nHost: " + c.url_.anfitrion +
                                 "\r\nUpgrade: " + std::string(relay::PROTOCOLO_UPGRADE) +
                                 "\r\nConnection: Upgrade\r\n\r\n";
    TAVRO_CO_COMPROBAR(co_await flujo.escribir(bytes(peticion)));
    // Receives whatever was read past the HTTP header, which already belongs to the first frames.
    std::string sobrante;
    TAVRO_CO_PROBAR(auto cabecera, co_await relay::leer_cabecera_http(flujo, sobrante, 4096));
    if (!cabecera.starts_with("HTTP/1.1 101"))
      co_return Error::mensaje("el relay no abrió la sesión: " + cabecera.substr(0, cabecera.find('\r')));
    auto salida = std::make_shared<relay::SalidaTramas>(SALIDA_MAXIMA);
    c.salida_ = salida;
    // The writer holds references to this variable and to flujo, so this frame may not end until
    // the writer sets it to false.
    bool escritor = true;
    kit::lanzar(c.ejecutor_, [](relay::Flujo& f, std::shared_ptr<relay::SalidaTramas> s, bool& vivo) -> kit::Tarea<void> {
      (void)co_await s->escribir_en(f);
      f.cerrar();
      vivo = false;
    }(flujo, salida, escritor));
    relay::LectorTramas lector;
    std::vector<std::uint8_t> bufer(16384);
    tavro::Hecho fin;
    std::span<const std::uint8_t> pendiente = bytes(sobrante);
    // If the relay sent its first frame along with the 101 response, the first round handles those
    // bytes without reading; otherwise it would wait for data that had already arrived.
    for (bool primera = true; fin.ok();) {
      if (!primera || pendiente.empty()) {
        auto n = co_await flujo.leer(bufer);
        if (!n) { fin = std::move(n).error(); break; }
        if (*n == 0) { fin = Error::mensaje("el relay cerró la conexión"); break; }
        c.ultima_ = kit::ahora(c.ejecutor_);
        pendiente = {bufer.data(), *n};
      }
      primera = false;
      // One read may bring several frames or a piece of one: anadir() says how many bytes it took,
      // and the rest is offered again once the finished frame has been removed.
      while (!pendiente.empty() && fin.ok()) {
        auto tomados = lector.anadir(pendiente);
        if (!tomados) { fin = std::move(tomados).error(); break; }
        pendiente = pendiente.subspan(*tomados);
        if (lector.lista()) fin = c.tratar(lector.tomar());
      }
      if (c.parado_) break;
    }
    // Ends the queue and closes the flow so that the writer stops, whether it was waiting for
    // frames or in the middle of a write; then its exit is awaited.
    salida->terminar();
    flujo.cerrar();
    while (escritor) (void)co_await kit::dormir(10ms);
    co_return fin;
  }(*this);
  *vivo = false;
  arriba_ = false;
  salida_.reset();
  flujo_.reset();
  co_return r;
}

tavro::Hecho ClienteRelay::tratar(relay::Trama t) {
  using relay::TipoTrama;
  auto n = nucleo_.lock();
  if (!n) return Error::mensaje("el endpoint se cerró");
  // An error returned from any case ends the session; an empty result lets the reader go on.
  switch (t.tipo) {
    case TipoTrama::reto: {
      if (t.cuerpo.size() != relay::LARGO_RETO || arriba_) return Error::mensaje("reto inválido");
      TAVRO_PROBAR(auto firma, firmar(n->ajustes().semilla.bytes(), relay::mensaje_a_firmar(t.cuerpo)));
      relay::Prueba p{n->id(), firma};
      // Goes straight to salida_ because poner() refuses while arriba_ is false, and it still is
      // before the welcome.
      salida_->poner(relay::codificar(TipoTrama::prueba, relay::cuerpo_prueba(p)));
      return {};
    }
    case TipoTrama::bienvenida: {
      TAVRO_PROBAR(auto b, relay::leer_bienvenida(t.cuerpo));
      ficha_ = b.ficha;
      puerto_udp_ = b.puerto_udp;
      asio::error_code ec;
      local_ = flujo_->socket().local_endpoint(ec).address();
      // Set before launching observar(), whose loop checks it, and before telling the Nucleo,
      // which from then on can send through this client.
      arriba_ = true;
      kit::lanzar(ejecutor_, observar(salida_));
      n->relay_arriba(indice_);
      return {};
    }
    case TipoTrama::datagrama: {
      TAVRO_PROBAR(auto c, relay::leer_con_id(t.cuerpo));
      n->por_relay(indice_, c.id, c.resto);
      return {};
    }
    case TipoTrama::direccion_udp: {
      std::span<const std::uint8_t> c(t.cuerpo);
      TAVRO_PROBAR(auto d, relay::leer_direccion(c));
      // Repeated reports are expected, since the token is sent again and again: only a new address
      // is stored and announced, and a fifth different one is ignored.
      if (std::find(observadas_.begin(), observadas_.end(), d) == observadas_.end() &&
          observadas_.size() < MAX_OBSERVADAS) {
        observadas_.push_back(d);
        n->relay_observado(indice_);
      }
      return {};
    }
    case TipoTrama::candidatos: {
      TAVRO_PROBAR(auto c, relay::leer_con_id(t.cuerpo));
      TAVRO_PROBAR(auto ds, relay::leer_direcciones(c.resto));
      n->candidatos_de(indice_, c.id, std::move(ds));
      return {};
    }
    case TipoTrama::encontrado: {
      TAVRO_PROBAR(auto c, relay::leer_con_id(t.cuerpo));
      std::vector<Direccion> ds;
      // With nothing after the id the list stays empty, but it is stored all the same so that the
      // search ends now and not at its deadline.
      if (!c.resto.empty()) {
        TAVRO_PROBAR(ds, relay::leer_direcciones(c.resto));
      }
      // The cap keeps answers nobody collects from growing the map without end.
      if (encontrados_.size() < MAX_ENCONTRADOS) encontrados_[c.id] = std::move(ds);
      esperas_encontrados_.avisar_todas();
      return {};
    }
    case TipoTrama::latido:
      return {};
    case TipoTrama::error:
      return Error::mensaje("el relay cerró la sesión: " +
                            std::string(reinterpret_cast<const char*>(t.cuerpo.data()), t.cuerpo.size()));
    default:
      return Error::mensaje("trama inesperada del relay");
  }
}

// Manda la ficha por UDP desde los sockets del endpoint hasta que el relay
// cuente lo que vio, y luego de vez en cuando.
kit::Tarea<void> ClienteRelay::observar(std::shared_ptr<relay::SalidaTramas> salida) {
  auto yo = shared_from_this();
  std::vector<std::uint8_t> p(relay::MAGIA_OBSERVAR.begin(), relay::MAGIA_OBSERVAR.end());
  p.insert(p.end(), ficha_.begin(), ficha_.end());
  // Each session creates its own salida_, so a different pointer means this task belongs to an
  // earlier one and must end. Holding the shared_ptr also prevents a new queue from reusing the
  // same address.
  while (arriba_ && salida_ == salida && ip_relay_) {
    auto n = nucleo_.lock();
    if (!n) break;
    n->enviar_crudo(Direccion(*ip_relay_, puerto_udp_), p);
    n.reset();
    (void)co_await kit::dormir(observadas_.empty() ? std::chrono::milliseconds(OBSERVAR_PRONTO)
                                                   : std::chrono::milliseconds(OBSERVAR_LUEGO));
  }
}

}  // namespace nexo::detalle
