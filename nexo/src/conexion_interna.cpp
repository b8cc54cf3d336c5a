// Una conexión sobre ngtcp2: creación, lectura de paquetes, la vuelta del
// escritor, el temporizador y lo que se lee de su estado. El cierre, los
// eventos de ngtcp2, los streams y los datagramas van en sus archivos.

#include "conexion_interna.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "kit/listos.hpp"
#include "llamadas_ngtcp2.hpp"
#include "ngtcp2_ayudas.hpp"
#include "nucleo.hpp"

namespace nexo::detalle {

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;
// Los bloques de envío que una conexión guarda sin usar: los de una escritura
// grande en marcha (su adelanto y algo de lo que vuela), no los de un pico.
constexpr std::size_t MAX_BLOQUES_LIBRES = ADELANTO_ESCRITOR / TAM_BLOQUE;

ngtcp2_conn* conn_de_referencia(ngtcp2_crypto_conn_ref* ref) {
  return static_cast<ConexionInterna*>(ref->user_data)->conn();
}

// Ventanas: 32 MiB de mensaje pasan porque la ventana crece al leer; lo que un
// par puede hacernos guardar sin leer queda acotado por las ventanas iniciales.
void preparar(ngtcp2_settings& s, ngtcp2_transport_params& p, const Ajustes& a, std::uint64_t ahora) {
  ngtcp2_settings_default(&s);
  s.initial_ts = ahora;
  s.max_tx_udp_payload_size = CARGA_UDP_MAXIMA;
  s.handshake_timeout = static_cast<ngtcp2_duration>(a.plazo_handshake.count()) * NGTCP2_MILLISECONDS;
  s.max_window = 64 * MiB;
  s.max_stream_window = 32 * MiB;
  ngtcp2_transport_params_default(&p);
  p.initial_max_stream_data_bidi_local = 1 * MiB;
  p.initial_max_stream_data_bidi_remote = 1 * MiB;
  p.initial_max_stream_data_uni = 1 * MiB;
  p.initial_max_data = 16 * MiB;
  p.initial_max_streams_bidi = a.streams_remotos_bidi;
  p.initial_max_streams_uni = a.streams_remotos_uni;
  p.max_idle_timeout = static_cast<ngtcp2_duration>(a.inactividad.count()) * NGTCP2_MILLISECONDS;
  p.max_datagram_frame_size = 65535;
  p.active_connection_id_limit = 4;
}

}  // namespace

std::uint64_t ahora_ns(const kit::Reloj& reloj) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(reloj.ahora().time_since_epoch()).count());
}

std::uint64_t ConexionInterna::ahora_ns() const { return detalle::ahora_ns(reloj_.reloj()); }

ConexionInterna::ConexionInterna(std::shared_ptr<Nucleo> nucleo, std::size_t socket, Direccion remoto, bool cliente)
    : nucleo_(nucleo), socket_(socket), remoto_(remoto), cliente_(cliente),
      reserva_(MAX_BLOQUES_LIBRES), reloj_(nucleo->ejecutor()) {
  referencia_.get_conn = conn_de_referencia;
  referencia_.user_data = this;
  // La dirección local no cambia mientras viva el socket: se lee una vez y no
  // en cada paquete.
  const auto local = nucleo->local(socket);
  a_sockaddr(local, local_sa_);
  largo_local_ = static_cast<ngtcp2_socklen>(local.size());
  a_sockaddr(remoto, remoto_sa_);
  const auto local_relay = nucleo->local_relay();
  a_sockaddr(local_relay, local_relay_sa_);
  largo_local_relay_ = static_cast<ngtcp2_socklen>(local_relay.size());
}

const ngtcp2_sockaddr_union& ConexionInterna::local_para(const Direccion& remoto, ngtcp2_socklen& largo) const {
  if (cliente_ && ViasRelay::es_via(remoto)) {
    largo = largo_local_relay_;
    return local_relay_sa_;
  }
  largo = largo_local_;
  return local_sa_;
}

ConexionInterna::~ConexionInterna() {
  if (conn_) ngtcp2_conn_del(conn_);
  if (ssl_) {
    SSL_set_app_data(ssl_, nullptr);
    SSL_free(ssl_);
  }
  if (ossl_) ngtcp2_crypto_ossl_ctx_del(ossl_);
}

tavro::Hecho ConexionInterna::crear_ssl() {
  auto n = nucleo_.lock();
  ssl_ = SSL_new(cliente_ ? n->tls().cliente() : n->tls().servidor());
  if (!ssl_) return tavro::Error::mensaje("SSL_new: " + error_openssl());
  if (ngtcp2_crypto_ossl_ctx_new(&ossl_, ssl_) != 0) return tavro::Error::mensaje("no se pudo preparar el TLS de QUIC");
  if ((cliente_ ? ngtcp2_crypto_ossl_configure_client_session(ssl_)
                : ngtcp2_crypto_ossl_configure_server_session(ssl_)) != 0)
    return tavro::Error::mensaje("no se pudo preparar la sesión TLS de QUIC: " + error_openssl());
  SSL_set_app_data(ssl_, &referencia_);
  if (cliente_) {
    SSL_set_connect_state(ssl_);
    const auto& alpn = n->tls().alpn_cable();
    if (SSL_set_alpn_protos(ssl_, reinterpret_cast<const unsigned char*>(alpn.data()),
                            static_cast<unsigned int>(alpn.size())) != 0)
      return tavro::Error::mensaje("ALPN inválido");
  } else {
    SSL_set_accept_state(ssl_);
  }
  ngtcp2_conn_set_tls_native_handle(conn_, ossl_);
  return {};
}

ngtcp2_path ConexionInterna::camino_inicial() {
  ngtcp2_socklen largo = 0;
  const auto& local = local_para(remoto_, largo);
  return ngtcp2_path{{const_cast<ngtcp2_sockaddr*>(&local.sa), largo},
                     {&remoto_sa_.sa, static_cast<ngtcp2_socklen>(remoto_.size())},
                     nullptr};
}

// Lo común a los dos lados tras crear la conexión de ngtcp2.
tavro::Hecho ConexionInterna::completar_creacion(int rv, const ngtcp2_cid& scid) {
  if (rv != 0) return tavro::Error::mensaje("ngtcp2: " + texto_error_ngtcp2(rv));
  TAVRO_COMPROBAR(crear_ssl());
  auto n = nucleo_.lock();
  if (n->ajustes().latido.count() > 0)
    ngtcp2_conn_set_keep_alive_timeout(conn_, static_cast<ngtcp2_duration>(n->ajustes().latido.count()) * NGTCP2_MILLISECONDS);
  cids_.push_back(clave_cid(scid));
  n->registrar_cid(cids_.back(), shared_from_this());
  return {};
}

tavro::Hecho ConexionInterna::iniciar_cliente(const IdEquipo& esperado) {
  verificacion_.esperar(esperado);
  const ngtcp2_cid dcid = cid_al_azar(18);
  const ngtcp2_cid scid = cid_al_azar(LARGO_CID);
  const auto camino = camino_inicial();
  ngtcp2_settings s;
  ngtcp2_transport_params p;
  preparar(s, p, nucleo_.lock()->ajustes(), ahora_ns());
  const auto cb = llamadas_ngtcp2(true);
  return completar_creacion(
      ngtcp2_conn_client_new(&conn_, &dcid, &scid, &camino, NGTCP2_PROTO_VER_V1, &cb, &s, &p, nullptr, this), scid);
}

tavro::Hecho ConexionInterna::iniciar_servidor(const ngtcp2_pkt_hd& cabecera, const ngtcp2_cid* dcid_original) {
  const ngtcp2_cid scid = cid_al_azar(LARGO_CID);
  const auto camino = camino_inicial();
  ngtcp2_settings s;
  ngtcp2_transport_params p;
  const auto& ajustes = nucleo_.lock()->ajustes();
  preparar(s, p, ajustes, ahora_ns());
  p.original_dcid_present = 1;
  if (dcid_original) {
    // Solo un token comprobado cuenta como dirección validada: ngtcp2 deja
    // entonces de limitar lo que se manda a tres veces lo recibido.
    s.token = cabecera.token;
    s.tokenlen = cabecera.tokenlen;
    s.token_type = NGTCP2_TOKEN_TYPE_RETRY;
    p.original_dcid = *dcid_original;
    p.retry_scid = cabecera.dcid;
    p.retry_scid_present = 1;
  } else {
    p.original_dcid = cabecera.dcid;
    s.handshake_timeout = static_cast<ngtcp2_duration>(ajustes.plazo_handshake_sin_validar.count()) * NGTCP2_MILLISECONDS;
  }
  const auto cb = llamadas_ngtcp2(false);
  TAVRO_COMPROBAR(completar_creacion(
      ngtcp2_conn_server_new(&conn_, &cabecera.scid, &scid, &camino, cabecera.version, &cb, &s, &p, nullptr, this),
      scid));
  // Las retransmisiones del primer Initial llegan aún con el id original.
  cids_.push_back(clave_cid(cabecera.dcid));
  nucleo_.lock()->registrar_cid(cids_.back(), shared_from_this());
  return {};
}

// --- Paquetes ------------------------------------------------------------

void ConexionInterna::leer_paquete(const Direccion& origen, std::span<const std::uint8_t> datos) {
  if (estado_ == Estado::cerrando) return reenviar_cierre();
  if (!abierta()) return;
  auto yo_mismo = shared_from_this();
  ngtcp2_sockaddr_union de;
  a_sockaddr(origen, de);
  ngtcp2_socklen largo_local = 0;
  const auto& local = local_para(origen, largo_local);
  ngtcp2_path camino{{const_cast<ngtcp2_sockaddr*>(&local.sa), largo_local},
                     {&de.sa, static_cast<ngtcp2_socklen>(origen.size())},
                     nullptr};
  ngtcp2_pkt_info pi{};
  datagrama_por_entregar_ = false;
  const int rv = ngtcp2_conn_read_pkt(conn_, &camino, &pi, datos.data(), datos.size(), ahora_ns());
  if (rv != 0) return fallo(rv);
  revisar_camino();
  programar_escritura(datagrama_por_entregar_);
}

// Si el camino en uso cambió (el otro cambió de dirección tras un NAT, o la
// conexión pasó del relay a un camino directo), las respuestas van al nuevo
// y el cambio se cuenta.
void ConexionInterna::revisar_camino() {
  const ngtcp2_path* actual = ngtcp2_conn_get_path(conn_);
  if (!actual || actual->remote.addrlen <= 0) return;
  const auto largo = static_cast<std::size_t>(actual->remote.addrlen);
  if (largo > sizeof(remoto_sa_)) return;
  if (largo == remoto_.size() && std::memcmp(actual->remote.addr, &remoto_sa_, largo) == 0) return;
  std::memcpy(&remoto_sa_, actual->remote.addr, largo);
  Direccion nuevo;
  std::memcpy(nuevo.data(), actual->remote.addr, largo);
  nuevo.resize(largo);
  remoto_ = nuevo;
  ++cambios_de_camino_;
  if (auto n = nucleo_.lock(); n && id_remoto_ && !ViasRelay::es_via(remoto_)) n->recordar_direccion(*id_remoto_, remoto_);
  despertar();
}

void ConexionInterna::migrar_a(std::size_t socket, const Direccion& destino) {
  if (migrando_ || socket != socket_ || estado_ != Estado::lista || !ViasRelay::es_via(remoto_)) return;
  ngtcp2_sockaddr_union a;
  a_sockaddr(destino, a);
  const ngtcp2_path camino{{&local_sa_.sa, largo_local_}, {&a.sa, static_cast<ngtcp2_socklen>(destino.size())}, nullptr};
  // Falla mientras el handshake no está confirmado o sin ids de conexión del
  // otro de sobra: el siguiente sondeo lo vuelve a intentar.
  if (ngtcp2_conn_initiate_migration(conn_, &camino, ahora_ns()) != 0) return;
  migrando_ = true;
  programar_escritura();
}

// Tras leer un datagrama, lo que ngtcp2 quiere mandar es casi siempre su
// ACK, y el retraso que ngtcp2 da a un ACK es una octava parte del RTT: en un
// camino rápido ya ha vencido cuando el escritor corre. Si el escritor fuera
// delante, cada paquete que llega esperaría a que saliera ese ACK (con el
// despertar del otro equipo que provoca) antes de que su lector lo pase a su
// destino. Con `tras_una_vuelta`, el escritor corre una vuelta del runtime
// después: el lector despertado en la lectura entrega primero y el ACK sale
// luego; en una ráfaga se sigue juntando todo en una sola vuelta del escritor.
void ConexionInterna::programar_escritura(bool tras_una_vuelta) {
  if (escritura_programada_ || !abierta()) return;
  auto n = nucleo_.lock();
  if (!n) return;
  escritura_programada_ = true;
  auto escribir = [w = weak_from_this()] {
    if (auto c = w.lock()) c->escribir();
  };
  // Lo que no espera a nadie va por la cola de listos: el escritor corre en
  // el turno en curso, tras lo que ya estaba listo, sin una vuelta por el
  // motor de E/S antes de enviar.
  if (tras_una_vuelta)
    kit::en_turno(n->ejecutor(), [e = n->ejecutor(), escribir] { kit::en_turno(e, escribir); });
  else
    kit::en_turno(n->ejecutor(), escribir);
}

bool ConexionInterna::enviar_paquete(const ngtcp2_path& camino, std::span<const std::uint8_t> datos) {
  auto n = nucleo_.lock();
  if (!n) return true;
  Direccion destino;
  std::memcpy(destino.data(), camino.remote.addr, camino.remote.addrlen);
  destino.resize(camino.remote.addrlen);
  return n->enviar(socket_, destino, datos);
}

bool ConexionInterna::enviar_lote(const Direccion& destino, std::span<const std::uint8_t> datos, std::size_t segmento) {
  auto n = nucleo_.lock();
  return !n || n->enviar_lote(socket_, destino, datos, segmento);
}

void ConexionInterna::escribir() {
  escritura_programada_ = false;
  if (!abierta() || bloqueada_ || !conn_) return;
  auto n = nucleo_.lock();
  if (!n) return;
  auto yo_mismo = shared_from_this();
  const auto ts = ahora_ns();
  const auto vuelta = escritor_.escribir(*this, ts);
  switch (vuelta.fin) {
    case EscritorPaquetes::Fin::fallo:
      return fallo(vuelta.error);
    case EscritorPaquetes::Fin::bloqueado:
      // Lo que no salió, QUIC lo recupera. Se sigue cuando el socket admita más.
      bloqueada_ = true;
      n->esperar_escritura(socket_, weak_from_this());
      break;
    case EscritorPaquetes::Fin::otra_vuelta:
      programar_escritura();
      break;
    case EscritorPaquetes::Fin::nada_mas:
      break;
  }
  ngtcp2_conn_update_pkt_tx_time(conn_, ts);
  armar_reloj();
}

// --- Temporizador -----------------------------------------------------------

void ConexionInterna::armar_reloj() {
  std::uint64_t vence;
  if (estado_ == Estado::cerrando || estado_ == Estado::drenando) {
    vence = fin_cierre_;
  } else if (abierta()) {
    vence = ngtcp2_conn_get_expiry(conn_);
  } else {
    vence = UINT64_MAX;
  }
  // Cada vuelta del escritor vuelve aquí: si el vencimiento no cambió, el reloj
  // ya armado vale, y se ahorra cancelarlo y rearmarlo en el sistema.
  if (vence == reloj_vence_) return;
  if (vence == UINT64_MAX) {
    reloj_vence_ = vence;
    reloj_.cancelar();
    return;
  }
  // Uno que ya pasó (el del ACK o el del ritmo de envío lo están a menudo
  // tras leer o escribir) se atiende en la próxima vuelta del runtime: con el
  // reloj del sistema costaría dos llamadas para armarlo y desarmarlo y una
  // vuelta más por epoll. El reloj armado, si lo hay, se queda como estaba.
  if (vence <= ahora_ns()) {
    if (vencido_programado_) return;
    auto n = nucleo_.lock();
    if (!n) return;
    vencido_programado_ = true;
    kit::en_turno(n->ejecutor(), [w = weak_from_this()] {
      if (auto c = w.lock()) {
        c->vencido_programado_ = false;
        c->al_vencer();
      }
    });
    return;
  }
  // Uno que vence después del armado tampoco se rearma: casi cada paquete
  // que sale o llega aleja el vencimiento de ngtcp2, y rearmar es una llamada
  // al sistema cada vez. El reloj armado sale antes de tiempo, ngtcp2 ve que
  // no venció nada y el reloj se arma entonces con el vencimiento de verdad.
  if (reloj_vence_ != UINT64_MAX && vence > reloj_vence_) return;
  reloj_vence_ = vence;
  // Los instantes de ngtcp2 son los del reloj del runtime, en nanosegundos.
  const kit::Instante instante(std::chrono::nanoseconds(static_cast<std::int64_t>(vence)));
  reloj_.armar(instante, [w = weak_from_this()] {
    if (auto c = w.lock()) {
      c->reloj_vence_ = UINT64_MAX;
      c->al_vencer();
    }
  });
}

void ConexionInterna::al_vencer() {
  auto yo_mismo = shared_from_this();
  if (estado_ == Estado::cerrando || estado_ == Estado::drenando) {
    if (ahora_ns() >= fin_cierre_) return terminar_con(*motivo_, true);
    return armar_reloj();
  }
  if (!abierta()) return;
  const int rv = ngtcp2_conn_handle_expiry(conn_, ahora_ns());
  if (rv != 0) return fallo(rv);
  revisar_camino();
  escribir();
}

std::optional<Camino> ConexionInterna::camino() const {
  if (estado_ != Estado::lista) return std::nullopt;
  ngtcp2_conn_info info;
  ngtcp2_conn_get_conn_info(conn_, &info);
  return Camino{remoto_, std::chrono::nanoseconds(info.smoothed_rtt), ViasRelay::es_via(remoto_)};
}

Estadisticas ConexionInterna::estadisticas() const {
  Estadisticas e;
  if (conn_) {
    ngtcp2_conn_info info;
    ngtcp2_conn_get_conn_info(conn_, &info);
    e.paquetes_enviados = info.pkt_sent;
    e.paquetes_recibidos = info.pkt_recv;
    e.bytes_enviados = info.bytes_sent;
    e.bytes_recibidos = info.bytes_recv;
  }
  e.datagramas_enviados = datagramas_.enviados();
  e.datagramas_recibidos = datagramas_.recibidos();
  e.perdidos = datagramas_.descartados();
  return e;
}

AsaConexion::~AsaConexion() {
  // La última asa: la conexión no debe quedar viva tragándose paquetes.
  if (conexion && conexion->abierta()) conexion->cerrar_aplicacion(0, "");
}

}  // namespace nexo::detalle
