// Una conexión sobre ngtcp2: lectura y escritura de paquetes, temporizadores,
// streams, datagramas y cierre.

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "interno.hpp"
#include "tavro/secreto.hpp"

namespace nexo::detalle {

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

ConexionInterna* yo(void* u) { return static_cast<ConexionInterna*>(u); }

ngtcp2_conn* conn_de_referencia(ngtcp2_crypto_conn_ref* ref) { return yo(ref->user_data)->conn(); }

void azar(std::uint8_t* destino, std::size_t largo, const ngtcp2_rand_ctx*) {
  if (RAND_bytes(destino, static_cast<int>(largo)) != 1) std::abort();
}

int cb_handshake(ngtcp2_conn*, void* u) { return yo(u)->al_handshake(); }
int cb_datos(ngtcp2_conn*, std::uint32_t flags, std::int64_t id, std::uint64_t, const std::uint8_t* d, std::size_t n,
             void* u, void*) {
  return yo(u)->al_datos(flags, id, d, n);
}
int cb_confirmar(ngtcp2_conn*, std::int64_t id, std::uint64_t desde, std::uint64_t n, void* u, void*) {
  return yo(u)->al_confirmar(id, desde, n);
}
int cb_abrir(ngtcp2_conn*, std::int64_t id, void* u) { return yo(u)->al_abrir_stream(id); }
int cb_cerrar(ngtcp2_conn*, std::uint32_t flags, std::int64_t id, std::uint64_t codigo, void* u, void*) {
  return yo(u)->al_cerrar_stream(flags, id, codigo);
}
int cb_reiniciar(ngtcp2_conn*, std::int64_t id, std::uint64_t, std::uint64_t codigo, void* u, void*) {
  return yo(u)->al_reiniciar_stream(id, codigo);
}
int cb_parar(ngtcp2_conn*, std::int64_t id, std::uint64_t codigo, void* u, void*) {
  return yo(u)->al_parar_stream(id, codigo);
}
int cb_datagrama(ngtcp2_conn*, std::uint32_t, const std::uint8_t* d, std::size_t n, void* u) {
  return yo(u)->al_datagrama(d, n);
}
int cb_ampliar_stream(ngtcp2_conn*, std::int64_t id, std::uint64_t, void* u, void*) {
  return yo(u)->al_ampliar_stream(id);
}
int cb_ampliar_streams(ngtcp2_conn*, std::uint64_t, void* u) {
  yo(u)->al_ampliar_streams();
  return 0;
}
int cb_nuevo_cid(ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token, std::size_t largo, void* u) {
  return yo(u)->al_nuevo_cid(cid, token, largo);
}
int cb_quitar_cid(ngtcp2_conn*, const ngtcp2_cid* cid, void* u) { return yo(u)->al_quitar_cid(cid); }

ngtcp2_callbacks llamadas(bool cliente) {
  ngtcp2_callbacks c{};
  if (cliente) {
    c.client_initial = ngtcp2_crypto_client_initial_cb;
    c.recv_retry = ngtcp2_crypto_recv_retry_cb;
  } else {
    c.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
  }
  c.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  c.encrypt = ngtcp2_crypto_encrypt_cb;
  c.decrypt = ngtcp2_crypto_decrypt_cb;
  c.hp_mask = ngtcp2_crypto_hp_mask_cb;
  c.update_key = ngtcp2_crypto_update_key_cb;
  c.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  c.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  c.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  c.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
  c.rand = azar;
  c.get_new_connection_id = cb_nuevo_cid;
  c.remove_connection_id = cb_quitar_cid;
  c.handshake_completed = cb_handshake;
  c.recv_stream_data = cb_datos;
  c.acked_stream_data_offset = cb_confirmar;
  c.stream_open = cb_abrir;
  c.stream_close = cb_cerrar;
  c.stream_reset = cb_reiniciar;
  c.recv_stop_sending = cb_parar;
  c.recv_datagram = cb_datagrama;
  c.extend_max_stream_data = cb_ampliar_stream;
  c.extend_max_local_streams_bidi = cb_ampliar_streams;
  c.extend_max_local_streams_uni = cb_ampliar_streams;
  return c;
}

// Ventanas: 32 MiB de mensaje pasan porque la ventana crece al leer; lo que un
// par puede hacernos guardar sin leer queda acotado por las ventanas iniciales.
void preparar(ngtcp2_settings& s, ngtcp2_transport_params& p, const Ajustes& a, std::uint64_t ahora) {
  ngtcp2_settings_default(&s);
  s.initial_ts = ahora;
  s.max_tx_udp_payload_size = MAX_PAYLOAD_UDP;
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

void a_sockaddr(const Direccion& d, ngtcp2_sockaddr_union& sa) {
  std::memset(&sa, 0, sizeof sa);
  std::memcpy(&sa, d.data(), std::min<std::size_t>(d.size(), sizeof sa));
}

ngtcp2_cid cid_al_azar(std::size_t largo) {
  ngtcp2_cid c{};
  c.datalen = largo;
  azar(c.data, largo, nullptr);
  return c;
}

std::string clave_cid(const ngtcp2_cid& c) { return std::string(reinterpret_cast<const char*>(c.data), c.datalen); }

MotivoCierre motivo_remoto(const ngtcp2_ccerr& e) {
  MotivoCierre m;
  m.tipo = e.type == NGTCP2_CCERR_TYPE_APPLICATION ? MotivoCierre::Tipo::aplicacion_remota
                                                   : MotivoCierre::Tipo::transporte_remoto;
  m.codigo = e.error_code;
  m.motivo.assign(reinterpret_cast<const char*>(e.reason), e.reasonlen);
  return m;
}

}  // namespace

std::uint64_t ahora_ns(const kit::Reloj& reloj) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(reloj.ahora().time_since_epoch()).count());
}

std::string texto_error_ngtcp2(int codigo) { return ngtcp2_strerror(codigo); }

ConexionInterna::ConexionInterna(std::shared_ptr<Nucleo> nucleo, std::size_t socket, Direccion remoto, bool cliente)
    : nucleo_(nucleo), socket_(socket), remoto_(remoto), cliente_(cliente), reloj_(nucleo->ejecutor()) {
  referencia_.get_conn = conn_de_referencia;
  referencia_.user_data = this;
  a_sockaddr(nucleo->local(socket), local_sa_);
  a_sockaddr(remoto, remoto_sa_);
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
  auto n = nucleo_.lock();
  return ngtcp2_path{{&local_sa_.sa, static_cast<ngtcp2_socklen>(n->local(socket_).size())},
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
  esperado_ = esperado;
  const ngtcp2_cid dcid = cid_al_azar(18);
  const ngtcp2_cid scid = cid_al_azar(LARGO_CID);
  const auto camino = camino_inicial();
  ngtcp2_settings s;
  ngtcp2_transport_params p;
  preparar(s, p, nucleo_.lock()->ajustes(), ahora_ns());
  const auto cb = llamadas(true);
  return completar_creacion(
      ngtcp2_conn_client_new(&conn_, &dcid, &scid, &camino, NGTCP2_PROTO_VER_V1, &cb, &s, &p, nullptr, this), scid);
}

tavro::Hecho ConexionInterna::iniciar_servidor(const ngtcp2_pkt_hd& cabecera) {
  const ngtcp2_cid scid = cid_al_azar(LARGO_CID);
  const auto camino = camino_inicial();
  ngtcp2_settings s;
  ngtcp2_transport_params p;
  preparar(s, p, nucleo_.lock()->ajustes(), ahora_ns());
  s.token = cabecera.token;
  s.tokenlen = cabecera.tokenlen;
  p.original_dcid = cabecera.dcid;
  p.original_dcid_present = 1;
  const auto cb = llamadas(false);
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
  auto n = nucleo_.lock();
  if (!n) return;
  ngtcp2_path camino{{&local_sa_.sa, static_cast<ngtcp2_socklen>(n->local(socket_).size())},
                     {&de.sa, static_cast<ngtcp2_socklen>(origen.size())},
                     nullptr};
  ngtcp2_pkt_info pi{};
  const int rv = ngtcp2_conn_read_pkt(conn_, &camino, &pi, datos.data(), datos.size(), ahora_ns());
  if (rv != 0) return fallo(rv);
  // Si el otro cambió de dirección (NAT), las respuestas van a la nueva.
  if (const ngtcp2_path* actual = ngtcp2_conn_get_path(conn_)) {
    if (actual->remote.addrlen > 0 && std::memcmp(actual->remote.addr, &remoto_sa_, actual->remote.addrlen) != 0) {
      std::memcpy(&remoto_sa_, actual->remote.addr, actual->remote.addrlen);
      remoto_ = origen;
    }
  }
  programar_escritura();
}

void ConexionInterna::programar_escritura() {
  if (escritura_programada_ || !abierta()) return;
  auto n = nucleo_.lock();
  if (!n) return;
  escritura_programada_ = true;
  asio::post(n->ejecutor(), [w = weak_from_this()] {
    if (auto c = w.lock()) c->escribir();
  });
}

bool ConexionInterna::enviar_paquete(const ngtcp2_path& camino, std::span<const std::uint8_t> datos) {
  auto n = nucleo_.lock();
  if (!n) return true;
  Direccion destino;
  std::memcpy(destino.data(), camino.remote.addr, camino.remote.addrlen);
  destino.resize(camino.remote.addrlen);
  return n->enviar(socket_, destino, datos);
}

void ConexionInterna::escribir() {
  escritura_programada_ = false;
  if (!abierta() || bloqueada_ || !conn_) return;
  auto n = nucleo_.lock();
  if (!n) return;
  auto yo_mismo = shared_from_this();
  const auto ts = ahora_ns();
  ngtcp2_path_storage ps;
  ngtcp2_path_storage_zero(&ps);
  ngtcp2_pkt_info pi{};
  std::array<std::uint8_t, MAX_PAYLOAD_UDP> bufer;
  // Los paquetes del mismo tamaño hacia el mismo sitio se juntan en un lote
  // que el sistema parte (GSO): una llamada en lugar de decenas.
  std::size_t segmento = 0;
  Direccion destino_lote;
  lote_.clear();
  const auto vaciar = [&]() {
    if (lote_.empty()) return true;
    const bool ok = n->enviar_lote(socket_, destino_lote, lote_, segmento);
    lote_.clear();
    return ok;
  };
  const auto bloquear = [&]() {
    // Lo que no salió, QUIC lo recupera. Se sigue cuando el socket admita más.
    bloqueada_ = true;
    n->esperar_escritura(socket_, weak_from_this());
  };
  int paquetes = 0;
  for (;;) {
    ngtcp2_ssize escrito = 0;
    if (!datagramas_salientes_.empty() && estado_ == Estado::lista) {
      auto& d = datagramas_salientes_.front();
      ngtcp2_vec v{d.data(), d.size()};
      int aceptado = 0;
      escrito = ngtcp2_conn_writev_datagram(conn_, &ps.path, &pi, bufer.data(), bufer.size(), &aceptado,
                                            NGTCP2_WRITE_DATAGRAM_FLAG_MORE, 0, &v, 1, ts);
      if (aceptado) {
        datagramas_salientes_.pop_front();
        ++datagramas_enviados_;
      }
      if (escrito == NGTCP2_ERR_WRITE_MORE) continue;
      if (escrito == NGTCP2_ERR_INVALID_ARGUMENT || escrito == NGTCP2_ERR_INVALID_STATE) {
        // Ya no cabe (el camino encogió) o el otro no admite datagramas.
        if (!aceptado && !datagramas_salientes_.empty()) {
          datagramas_salientes_.pop_front();
          ++datagramas_descartados_;
        }
        continue;
      }
    } else if (!pendientes_.empty()) {
      auto it = pendientes_.upper_bound(ultimo_stream_);
      if (it == pendientes_.end()) it = pendientes_.begin();
      const std::int64_t id = *it;
      ultimo_stream_ = id;
      auto* s = stream(id);
      if (!s || !s->tiene_pendiente()) {
        pendientes_.erase(id);
        continue;
      }
      std::array<ngtcp2_vec, 16> vecs;
      std::size_t nvecs = 0;
      std::uint64_t pos = s->base;
      std::uint64_t tomados = 0;
      for (auto& t : s->trozos) {
        if (nvecs == vecs.size()) break;
        const std::uint64_t fin_trozo = pos + t.size();
        if (fin_trozo > s->enviado) {
          const std::uint64_t desde = std::max(pos, s->enviado) - pos;
          vecs[nvecs++] = ngtcp2_vec{t.data() + desde, t.size() - desde};
          tomados += t.size() - desde;
        }
        pos = fin_trozo;
      }
      const bool fin = s->fin_pedido && !s->fin_enviado && s->enviado + tomados == s->escrito;
      ngtcp2_ssize nd = -1;
      std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE | (fin ? NGTCP2_WRITE_STREAM_FLAG_FIN : 0);
      escrito = ngtcp2_conn_writev_stream(conn_, &ps.path, &pi, bufer.data(), bufer.size(), &nd, flags, id,
                                          vecs.data(), nvecs, ts);
      if (nd >= 0) {
        s->enviado += static_cast<std::uint64_t>(nd);
        if (fin && s->enviado == s->escrito) s->fin_enviado = true;
        // Quien escribe solo espera a que el transporte lo tome todo.
        if (nd > 0 && s->enviado == s->escrito) despertar();
      }
      if (escrito == NGTCP2_ERR_WRITE_MORE) {
        if (!s->tiene_pendiente()) pendientes_.erase(id);
        continue;
      }
      if (escrito == NGTCP2_ERR_STREAM_DATA_BLOCKED) {
        pendientes_.erase(id);  // vuelve con el MAX_STREAM_DATA del otro
        continue;
      }
      if (escrito == NGTCP2_ERR_STREAM_SHUT_WR || escrito == NGTCP2_ERR_STREAM_NOT_FOUND) {
        pendientes_.erase(id);
        s->envio_cerrado = true;
        despertar();
        continue;
      }
      if (escrito >= 0 && !s->tiene_pendiente()) pendientes_.erase(id);
    } else {
      escrito = ngtcp2_conn_writev_stream(conn_, &ps.path, &pi, bufer.data(), bufer.size(), nullptr,
                                          NGTCP2_WRITE_STREAM_FLAG_NONE, -1, nullptr, 0, ts);
    }
    if (escrito < 0) {
      vaciar();
      return fallo(static_cast<int>(escrito));
    }
    if (escrito == 0) break;
    const auto tam = static_cast<std::size_t>(escrito);
    Direccion destino;
    std::memcpy(destino.data(), ps.path.remote.addr, ps.path.remote.addrlen);
    destino.resize(ps.path.remote.addrlen);
    if (!lote_.empty() && (destino != destino_lote || tam > segmento || lote_.size() + tam > 64000 ||
                           lote_.size() / segmento >= 40)) {
      if (!vaciar()) {
        bloquear();
        break;
      }
    }
    if (lote_.empty()) {
      segmento = tam;
      destino_lote = destino;
    }
    lote_.insert(lote_.end(), bufer.data(), bufer.data() + tam);
    // Uno más corto cierra el lote: solo el último puede serlo.
    if (tam < segmento && !vaciar()) {
      bloquear();
      break;
    }
    if (++paquetes >= 64) {
      programar_escritura();
      break;
    }
  }
  if (!vaciar()) bloquear();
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
    reloj_.cancelar();
    return;
  }
  if (vence == UINT64_MAX) {
    reloj_.cancelar();
    return;
  }
  // Los instantes de ngtcp2 son los del reloj del runtime, en nanosegundos.
  const kit::Instante instante(std::chrono::nanoseconds(static_cast<std::int64_t>(vence)));
  reloj_.armar(instante, [w = weak_from_this()] {
    if (auto c = w.lock()) c->al_vencer();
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
  escribir();
}

// --- Cierre -----------------------------------------------------------------

void ConexionInterna::fallo(int codigo) {
  auto yo_mismo = shared_from_this();
  switch (codigo) {
    case NGTCP2_ERR_DRAINING: {
      motivo_ = motivo_remoto(*ngtcp2_conn_get_ccerr(conn_));
      estado_ = Estado::drenando;
      iniciar_cierre_temporizado();
      return;
    }
    case NGTCP2_ERR_IDLE_CLOSE:
      return terminar_con({MotivoCierre::Tipo::inactividad, 0, {}}, true);
    case NGTCP2_ERR_HANDSHAKE_TIMEOUT:
      return terminar_con({MotivoCierre::Tipo::handshake_agotado, 0, {}}, true);
    case NGTCP2_ERR_DROP_CONN:
      return terminar_con({MotivoCierre::Tipo::transporte_local, 0, "conexión descartada"}, true);
    case NGTCP2_ERR_CLOSING:
      return;
    default:
      break;
  }
  ngtcp2_ccerr e;
  ngtcp2_ccerr_default(&e);
  MotivoCierre m{MotivoCierre::Tipo::transporte_local, 0, {}};
  if (codigo == NGTCP2_ERR_CRYPTO) {
    const auto alerta = ngtcp2_conn_get_tls_alert(conn_);
    ngtcp2_ccerr_set_tls_alert(&e, alerta, nullptr, 0);
    m.codigo = e.error_code;
    m.motivo = std::string("fallo TLS: ") + SSL_alert_desc_string_long(alerta);
    if (id_no_coincide_) error_handshake_ = tavro::Error::no_autorizado("el otro equipo no tiene la llave del id llamado");
  } else {
    ngtcp2_ccerr_set_liberr(&e, codigo, nullptr, 0);
    m.codigo = e.error_code;
    m.motivo = texto_error_ngtcp2(codigo);
  }
  cerrar_con(e, std::move(m));
}

void ConexionInterna::cerrar_con(const ngtcp2_ccerr& error, MotivoCierre motivo) {
  if (!abierta()) return;
  auto yo_mismo = shared_from_this();
  motivo_ = std::move(motivo);
  ngtcp2_path_storage ps;
  ngtcp2_path_storage_zero(&ps);
  ngtcp2_pkt_info pi{};
  std::array<std::uint8_t, MAX_PAYLOAD_UDP> bufer;
  const auto n = ngtcp2_conn_write_connection_close(conn_, &ps.path, &pi, bufer.data(), bufer.size(), &error, ahora_ns());
  if (n <= 0) return terminar_con(*motivo_, true);
  paquete_cierre_.assign(bufer.data(), bufer.data() + n);
  enviar_paquete(ps.path, paquete_cierre_);
  estado_ = Estado::cerrando;
  iniciar_cierre_temporizado();
}

void ConexionInterna::iniciar_cierre_temporizado() {
  // Tres PTO, como pide QUIC, para atender lo que aún llegue.
  fin_cierre_ = ahora_ns() + 3 * ngtcp2_conn_get_pto(conn_);
  pendientes_.clear();
  datagramas_salientes_.clear();
  despertar();
  armar_reloj();
}

void ConexionInterna::reenviar_cierre() {
  if (paquete_cierre_.empty()) return;
  // Solo al 1.º, 2.º, 4.º, 8.º… de los que llegan: si los dos lados cierran a
  // la vez, el cierre de cada uno provoca el del otro, y sin freno no pararían.
  ++llegados_cerrando_;
  if ((llegados_cerrando_ & (llegados_cerrando_ - 1)) != 0) return;
  auto n = nucleo_.lock();
  if (n) n->enviar(socket_, remoto_, paquete_cierre_);
}

void ConexionInterna::cerrar_aplicacion(std::uint64_t codigo, std::string_view motivo) {
  if (!abierta()) return;
  ngtcp2_ccerr e;
  ngtcp2_ccerr_set_application_error(&e, codigo, reinterpret_cast<const std::uint8_t*>(motivo.data()), motivo.size());
  cerrar_con(e, {MotivoCierre::Tipo::aplicacion_local, codigo, std::string(motivo)});
}

void ConexionInterna::cerrar_por_endpoint() {
  auto yo_mismo = shared_from_this();
  if (abierta()) {
    ngtcp2_ccerr e;
    ngtcp2_ccerr_default(&e);
    cerrar_con(e, {MotivoCierre::Tipo::endpoint_cerrado, 0, {}});
  }
  if (estado_ != Estado::cerrada) terminar_con({MotivoCierre::Tipo::endpoint_cerrado, 0, {}}, false);
}

void ConexionInterna::terminar_con(MotivoCierre motivo, bool olvidar_ya) {
  auto yo_mismo = shared_from_this();
  if (!motivo_) motivo_ = std::move(motivo);
  estado_ = Estado::cerrada;
  reloj_.cancelar();
  pendientes_.clear();
  datagramas_salientes_.clear();
  despertar();
  if (olvidar_ya)
    if (auto n = nucleo_.lock()) n->olvidar(yo_mismo);
}

tavro::Error ConexionInterna::error_de_cierre() const {
  if (error_handshake_) return *error_handshake_;
  if (motivo_) return tavro::Error::mensaje("conexión cerrada: " + motivo_->texto());
  return tavro::Error::mensaje("conexión cerrada");
}

// --- Callbacks --------------------------------------------------------------

int ConexionInterna::al_handshake() {
  if (auto llave = SSL_get0_peer_rpk(ssl_)) id_remoto_ = id_de_llave(llave);
  const unsigned char* alpn = nullptr;
  unsigned int largo = 0;
  SSL_get0_alpn_selected(ssl_, &alpn, &largo);
  if (alpn) alpn_.assign(reinterpret_cast<const char*>(alpn), largo);
  grupo_ = grupo_negociado(ssl_);
  auto n = nucleo_.lock();
  // Sin id, o con un ALPN que no es el nuestro, la conexión no vale.
  if (!id_remoto_ || !n || alpn_ != n->ajustes().alpn) return NGTCP2_ERR_CALLBACK_FAILURE;
  estado_ = Estado::lista;
  n->recordar_direccion(*id_remoto_, remoto_);
  despertar();
  return 0;
}

EstadoStream* ConexionInterna::stream(std::int64_t id) {
  auto it = streams_.find(id);
  return it == streams_.end() ? nullptr : it->second.get();
}

int ConexionInterna::al_abrir_stream(std::int64_t id) {
  if (ngtcp2_conn_is_local_stream(conn_, id)) return 0;
  auto s = std::make_unique<EstadoStream>();
  s->id = id;
  s->bidi = (id & 0x2) == 0;
  s->asa_recepcion = true;  // hasta que se acepte, la cola la guarda
  s->asa_envio = s->bidi;
  streams_[id] = std::move(s);
  (((id & 0x2) == 0) ? bidi_entrantes_ : uni_entrantes_).push_back(id);
  despertar();
  return 0;
}

int ConexionInterna::al_datos(std::uint32_t flags, std::int64_t id, const std::uint8_t* datos, std::size_t largo) {
  auto* s = stream(id);
  if (!s || s->recepcion_cerrada) {
    // Nadie lo va a leer: se acredita para no ahogar la conexión.
    ngtcp2_conn_extend_max_offset(conn_, largo);
    if (s) ngtcp2_conn_extend_max_stream_offset(conn_, id, largo);
    return 0;
  }
  s->recibido.insert(s->recibido.end(), datos, datos + largo);
  s->sin_acreditar += largo;
  if (flags & NGTCP2_STREAM_DATA_FLAG_FIN) s->fin_recibido = true;
  acreditar(*s);
  // El lector solo despierta para el final o para el exceso; no por paquete.
  if (s->fin_recibido || !s->limite || s->recibido.size() > *s->limite) despertar();
  return 0;
}

void ConexionInterna::acreditar(EstadoStream& s) {
  if (!s.limite || s.sin_acreditar == 0 || s.recibido.size() > *s.limite || !abierta()) return;
  ngtcp2_conn_extend_max_stream_offset(conn_, s.id, s.sin_acreditar);
  ngtcp2_conn_extend_max_offset(conn_, s.sin_acreditar);
  s.sin_acreditar = 0;
  programar_escritura();
}

int ConexionInterna::al_confirmar(std::int64_t id, std::uint64_t desde, std::uint64_t largo) {
  auto* s = stream(id);
  if (!s) return 0;
  s->confirmado = std::max(s->confirmado, desde + largo);
  while (!s->trozos.empty() && s->base + s->trozos.front().size() <= s->confirmado) {
    s->base += s->trozos.front().size();
    s->trozos.pop_front();
  }
  if (s->fin_enviado && !s->fin_confirmado && desde + largo == s->escrito) {
    s->fin_confirmado = true;
    despertar();
  }
  return 0;
}

int ConexionInterna::al_cerrar_stream(std::uint32_t, std::int64_t id, std::uint64_t) {
  if (auto* s = stream(id)) {
    s->cerrado_en_ngtcp2 = true;
    s->trozos.clear();
    pendientes_.erase(id);
  }
  // Un stream del otro que termina deja abrir otro: el límite sigue igual.
  if (!ngtcp2_conn_is_local_stream(conn_, id)) {
    if ((id & 0x2) == 0)
      ngtcp2_conn_extend_max_streams_bidi(conn_, 1);
    else
      ngtcp2_conn_extend_max_streams_uni(conn_, 1);
  }
  olvidar_stream_si_libre(id);
  despertar();
  return 0;
}

int ConexionInterna::al_reiniciar_stream(std::int64_t id, std::uint64_t codigo) {
  if (auto* s = stream(id)) s->reiniciado = codigo;
  despertar();
  return 0;
}

int ConexionInterna::al_parar_stream(std::int64_t id, std::uint64_t codigo) {
  if (auto* s = stream(id)) {
    s->parado = codigo;
    s->envio_cerrado = true;
    pendientes_.erase(id);
  }
  despertar();
  return 0;
}

int ConexionInterna::al_datagrama(const std::uint8_t* datos, std::size_t largo) {
  if (datagramas_entrantes_.size() >= DATAGRAMAS_EN_COLA) datagramas_entrantes_.pop_front();
  datagramas_entrantes_.emplace_back(datos, datos + largo);
  ++datagramas_recibidos_;
  despertar();
  return 0;
}

int ConexionInterna::al_ampliar_stream(std::int64_t id) {
  if (auto* s = stream(id); s && s->tiene_pendiente()) {
    pendientes_.insert(id);
    programar_escritura();
  }
  return 0;
}

int ConexionInterna::al_nuevo_cid(ngtcp2_cid* cid, std::uint8_t* token, std::size_t largo) {
  azar(cid->data, largo, nullptr);
  cid->datalen = largo;
  azar(token, NGTCP2_STATELESS_RESET_TOKENLEN, nullptr);
  if (auto n = nucleo_.lock()) {
    cids_.push_back(clave_cid(*cid));
    n->registrar_cid(cids_.back(), shared_from_this());
  }
  return 0;
}

int ConexionInterna::al_quitar_cid(const ngtcp2_cid* cid) {
  const auto clave = clave_cid(*cid);
  cids_.erase(std::remove(cids_.begin(), cids_.end(), clave), cids_.end());
  if (auto n = nucleo_.lock()) n->olvidar_cid(clave);
  return 0;
}


// --- Streams desde la API ----------------------------------------------------

tavro::Resultado<std::optional<std::int64_t>> ConexionInterna::intentar_abrir(bool bidi) {
  if (estado_ != Estado::lista) return error_de_cierre();
  std::int64_t id = -1;
  const int rv = bidi ? ngtcp2_conn_open_bidi_stream(conn_, &id, nullptr) : ngtcp2_conn_open_uni_stream(conn_, &id, nullptr);
  if (rv == NGTCP2_ERR_STREAM_ID_BLOCKED) return std::optional<std::int64_t>{};
  if (rv != 0) return tavro::Error::mensaje("no se pudo abrir un stream: " + texto_error_ngtcp2(rv));
  auto s = std::make_unique<EstadoStream>();
  s->id = id;
  s->local = true;
  s->bidi = bidi;
  s->asa_envio = true;
  s->asa_recepcion = bidi;
  streams_[id] = std::move(s);
  return std::optional<std::int64_t>{id};
}

std::optional<std::int64_t> ConexionInterna::tomar_entrante(bool bidi) {
  auto& cola = bidi ? bidi_entrantes_ : uni_entrantes_;
  if (cola.empty()) return std::nullopt;
  const auto id = cola.front();
  cola.pop_front();
  return id;
}

tavro::Hecho ConexionInterna::escribir_en(std::int64_t id, std::span<const std::uint8_t> datos) {
  auto* s = stream(id);
  if (!s) return tavro::Error::mensaje("stream desconocido");
  if (s->parado) return tavro::Error::mensaje("el otro paró el stream (código " + std::to_string(*s->parado) + ")");
  if (s->envio_cerrado || s->fin_pedido) return tavro::Error::mensaje("el stream ya está cerrado para escribir");
  if (!abierta()) return error_de_cierre();
  if (!datos.empty()) {
    s->trozos.emplace_back(datos.begin(), datos.end());
    s->escrito += datos.size();
  }
  pendientes_.insert(id);
  programar_escritura();
  return {};
}

tavro::Hecho ConexionInterna::terminar(std::int64_t id) {
  auto* s = stream(id);
  if (!s) return tavro::Error::mensaje("stream desconocido");
  if (s->parado) return tavro::Error::mensaje("el otro paró el stream (código " + std::to_string(*s->parado) + ")");
  if (s->envio_cerrado || s->fin_pedido) return tavro::Error::mensaje("el stream ya está terminado");
  if (!abierta()) return error_de_cierre();
  s->fin_pedido = true;
  pendientes_.insert(id);
  programar_escritura();
  return {};
}

void ConexionInterna::reiniciar(std::int64_t id, std::uint64_t codigo) {
  auto* s = stream(id);
  if (!s || s->envio_cerrado || s->fin_confirmado) return;
  s->envio_cerrado = true;
  pendientes_.erase(id);
  if (abierta()) ngtcp2_conn_shutdown_stream_write(conn_, 0, id, codigo);
  programar_escritura();
  despertar();
}

void ConexionInterna::parar(std::int64_t id, std::uint64_t codigo) {
  auto* s = stream(id);
  if (!s || s->recepcion_cerrada) return;
  s->recepcion_cerrada = true;
  s->recibido.clear();
  s->recibido.shrink_to_fit();
  if (abierta() && !s->fin_recibido) ngtcp2_conn_shutdown_stream_read(conn_, 0, id, codigo);
  programar_escritura();
}

void ConexionInterna::soltar_envio(std::int64_t id) {
  auto* s = stream(id);
  if (!s) return;
  if (!s->fin_pedido) reiniciar(id, 0);
  s->asa_envio = false;
  olvidar_stream_si_libre(id);
}

void ConexionInterna::soltar_recepcion(std::int64_t id) {
  auto* s = stream(id);
  if (!s) return;
  if (!s->fin_recibido || !s->recibido.empty()) parar(id, 0);
  s->asa_recepcion = false;
  olvidar_stream_si_libre(id);
}

void ConexionInterna::olvidar_stream_si_libre(std::int64_t id) {
  auto* s = stream(id);
  if (s && s->cerrado_en_ngtcp2 && !s->asa_envio && !s->asa_recepcion) streams_.erase(id);
}

// --- Datagramas y datos -------------------------------------------------------

std::optional<std::size_t> ConexionInterna::datagrama_max() const {
  if (estado_ != Estado::lista) return std::nullopt;
  const auto* p = ngtcp2_conn_get_remote_transport_params(conn_);
  if (!p || p->max_datagram_frame_size == 0) return std::nullopt;
  // Cabecera corta (1 + CID + número de paquete de hasta 4), etiqueta AEAD de 16
  // y el marco DATAGRAM con su largo (1 + 2).
  const std::size_t carga = ngtcp2_conn_get_path_max_tx_udp_payload_size(conn_);
  const std::size_t gasto = 1 + NGTCP2_MAX_CIDLEN + 4 + 16 + 3;
  const std::size_t por_camino = carga > gasto ? carga - gasto : 0;
  const std::size_t por_otro = p->max_datagram_frame_size > 3 ? static_cast<std::size_t>(p->max_datagram_frame_size) - 3 : 0;
  return std::min(por_camino, por_otro);
}

tavro::Hecho ConexionInterna::enviar_datagrama(std::span<const std::uint8_t> datos) {
  if (estado_ != Estado::lista) return error_de_cierre();
  const auto max = datagrama_max();
  if (!max) return tavro::Error::mensaje("el otro equipo no admite datagramas");
  if (datos.size() > *max)
    return tavro::Error::mensaje("datagrama demasiado grande (" + std::to_string(datos.size()) + " > " +
                                     std::to_string(*max) + " bytes)",
                                 tavro::Categoria::entrada_invalida);
  if (datagramas_salientes_.size() >= DATAGRAMAS_EN_COLA) {
    datagramas_salientes_.pop_front();
    ++datagramas_descartados_;
  }
  datagramas_salientes_.emplace_back(datos.begin(), datos.end());
  programar_escritura();
  return {};
}

std::optional<std::vector<std::uint8_t>> ConexionInterna::tomar_datagrama() {
  if (datagramas_entrantes_.empty()) return std::nullopt;
  auto d = std::move(datagramas_entrantes_.front());
  datagramas_entrantes_.pop_front();
  return d;
}

std::optional<Camino> ConexionInterna::camino() const {
  if (estado_ != Estado::lista) return std::nullopt;
  ngtcp2_conn_info info;
  ngtcp2_conn_get_conn_info(conn_, &info);
  return Camino{remoto_, std::chrono::nanoseconds(info.smoothed_rtt), false};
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
  e.datagramas_enviados = datagramas_enviados_;
  e.datagramas_recibidos = datagramas_recibidos_;
  e.perdidos = datagramas_descartados_;
  return e;
}

AsaConexion::~AsaConexion() {
  // La última asa: la conexión no debe quedar viva tragándose paquetes.
  if (conexion && conexion->abierta()) conexion->cerrar_aplicacion(0, "");
}

}  // namespace nexo::detalle
