/*
 * Drives a bare ngtcp2 client connection over OpenSSL and picks apart raw QUIC packets for the
 * tests. A shared TLS context seeds each client, which does no I/O of its own: escribir yields
 * datagrams, leer takes them in and vencer runs the timers, all stamped from the runtime's clock.
 * conversar ties these to a UDP socket in a loop and keeps a record of both directions. Once the
 * connection is marked closed, the client writes nothing and refuses input. The context must stay
 * alive while clients are being built from it.
 */
#include "cliente_crudo.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "kit/plazo.hpp"
#include "tavro/aleatorio.hpp"

namespace nexo::pruebas {

namespace {

// The id's storage is a fixed array of NGTCP2_MAX_CIDLEN bytes, so largo must not exceed that.
ngtcp2_cid cid_al_azar(std::size_t largo) {
  ngtcp2_cid c{};
  c.datalen = largo;
  tavro::bytes_al_azar(std::span(c.data, largo));
  return c;
}

// Clears the whole union first so that no stale bytes follow a shorter IPv4 address. The returned
// length has to travel with the union in every ngtcp2_path.
ngtcp2_socklen copiar(const Direccion& d, ngtcp2_sockaddr_union& sa) {
  std::memset(&sa, 0, sizeof sa);
  std::memcpy(&sa, d.data(), std::min<std::size_t>(d.size(), sizeof sa));
  return static_cast<ngtcp2_socklen>(d.size());
}

ClienteCrudo* de(void* u) { return static_cast<ClienteCrudo*>(u); }

// user_data holds the address of the client's conn_ member, not the connection itself, hence the
// double pointer.
ngtcp2_conn* conn_de_referencia(ngtcp2_crypto_conn_ref* ref) {
  return *static_cast<ngtcp2_conn**>(ref->user_data);
}

void cb_azar(std::uint8_t* destino, std::size_t largo, const ngtcp2_rand_ctx*) {
  tavro::bytes_al_azar(std::span(destino, largo));
}

// ngtcp2 chooses the id length. The reset token must be filled as well, since it is announced
// together with the id.
int cb_nuevo_cid(ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token, std::size_t largo, void*) {
  tavro::bytes_al_azar(std::span(cid->data, largo));
  cid->datalen = largo;
  tavro::bytes_al_azar(std::span(token, NGTCP2_STATELESS_RESET_TOKENLEN));
  return 0;
}

// Cualquier llave del servidor vale: lo que se prueba es el servidor.
int aceptar_cualquiera(int, X509_STORE_CTX*) { return 1; }

}  // namespace

ContextoCrudo::ContextoCrudo(const OpcionesCrudo& o) {
  // A function-local static, so the library is initialised once however many contexts are built.
  static const bool iniciado = ngtcp2_crypto_ossl_init() == 0;
  (void)iniciado;
  // Raw public keys are the only certificate type offered in either direction, so no X.509
  // certificate is exchanged.
  static const unsigned char solo_rpk[] = {TLSEXT_cert_type_rpk};
  ctx_ = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(ctx_, TLS1_3_VERSION);
  SSL_CTX_set_max_proto_version(ctx_, TLS1_3_VERSION);
  SSL_CTX_set1_groups_list(ctx_, o.grupos.c_str());
  SSL_CTX_set1_server_cert_type(ctx_, solo_rpk, sizeof solo_rpk);
  SSL_CTX_set1_client_cert_type(ctx_, solo_rpk, sizeof solo_rpk);
  if (o.con_llave) {
    EVP_PKEY* llave = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    SSL_CTX_use_PrivateKey(ctx_, llave);
    // The context took its own reference to the key, so this one has to be released here.
    EVP_PKEY_free(llave);
  }
  SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, aceptar_cualquiera);
  // ALPN travels as a length byte followed by the name: "tavro/prueba/1" becomes a byte of value
  // 14 and then its 14 characters. One byte limits the name to 255.
  alpn_cable_ = std::string(1, static_cast<char>(o.alpn.size())) + o.alpn;
}

ContextoCrudo::~ContextoCrudo() { SSL_CTX_free(ctx_); }

ClienteCrudo::ClienteCrudo(const ContextoCrudo& contexto, const kit::Reloj& reloj, const Direccion& local,
                           const Direccion& servidor, const ngtcp2_cid* dcid, std::span<const std::uint8_t> token)
    : reloj_(reloj) {
  largo_local_ = copiar(local, local_);
  largo_remoto_ = copiar(servidor, remoto_);
  const ngtcp2_cid destino = dcid ? *dcid : cid_al_azar(18);
  const ngtcp2_cid origen = cid_al_azar(16);
  const ngtcp2_path camino{{&local_.sa, largo_local_}, {&remoto_.sa, largo_remoto_}, nullptr};

  ngtcp2_callbacks cb{};
  cb.client_initial = ngtcp2_crypto_client_initial_cb;
  cb.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  cb.encrypt = ngtcp2_crypto_encrypt_cb;
  cb.decrypt = ngtcp2_crypto_decrypt_cb;
  cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
  // Notes the Retry and then delegates, because the library's callback must still derive new
  // Initial keys from the server's new id.
  cb.recv_retry = [](ngtcp2_conn* c, const ngtcp2_pkt_hd* hd, void* u) {
    de(u)->retry_ = true;
    return ngtcp2_crypto_recv_retry_cb(c, hd, u);
  };
  cb.update_key = ngtcp2_crypto_update_key_cb;
  cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
  cb.rand = cb_azar;
  cb.get_new_connection_id = cb_nuevo_cid;
  cb.handshake_completed = [](ngtcp2_conn*, void* u) {
    de(u)->hecho_ = true;
    return 0;
  };

  ngtcp2_settings s;
  ngtcp2_settings_default(&s);
  s.initial_ts = ahora();
  s.token = token.empty() ? nullptr : token.data();
  s.tokenlen = token.size();
  ngtcp2_transport_params p;
  ngtcp2_transport_params_default(&p);
  // The connection window is 1 MiB and each stream's is 256 KiB, so four streams with full windows
  // use it up.
  p.initial_max_data = 1 << 20;
  p.initial_max_stream_data_bidi_local = 1 << 18;
  p.initial_max_stream_data_bidi_remote = 1 << 18;
  p.initial_max_stream_data_uni = 1 << 18;
  p.initial_max_streams_bidi = 8;
  p.initial_max_streams_uni = 8;
  // On failure ssl_ and ossl_ stay null too, valido() returns false and the other methods return
  // early. Passing this as user data ties the connection to the object's address.
  if (ngtcp2_conn_client_new(&conn_, &destino, &origen, &camino, NGTCP2_PROTO_VER_V1, &cb, &s, &p, nullptr, this) != 0) {
    conn_ = nullptr;
    return;
  }
  ssl_ = SSL_new(contexto.ctx());
  // The TLS callbacks find the connection through this reference, so it is filled in before being
  // attached to the SSL object, and it must outlive that use.
  referencia_.get_conn = conn_de_referencia;
  referencia_.user_data = &conn_;
  ngtcp2_crypto_ossl_ctx_new(&ossl_, ssl_);
  ngtcp2_crypto_ossl_configure_client_session(ssl_);
  SSL_set_app_data(ssl_, &referencia_);
  SSL_set_connect_state(ssl_);
  const auto& alpn = contexto.alpn_cable();
  SSL_set_alpn_protos(ssl_, reinterpret_cast<const unsigned char*>(alpn.data()), static_cast<unsigned>(alpn.size()));
  ngtcp2_conn_set_tls_native_handle(conn_, ossl_);
}

std::uint64_t ClienteCrudo::ahora() const {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(reloj_.ahora().time_since_epoch()).count());
}

// The connection goes first, so the SSL object's link to it is cut before SSL_free; otherwise a
// callback during the release could reach a deleted connection. Null checks cover a constructor
// that gave up early.
ClienteCrudo::~ClienteCrudo() {
  if (conn_) ngtcp2_conn_del(conn_);
  if (ssl_) {
    SSL_set_app_data(ssl_, nullptr);
    SSL_free(ssl_);
  }
  if (ossl_) ngtcp2_crypto_ossl_ctx_del(ossl_);
}

std::vector<Datagrama> ClienteCrudo::escribir() {
  std::vector<Datagrama> salida;
  if (!conn_ || cerrado_) return salida;
  std::array<std::uint8_t, 1452> bufer;
  // Bounds one burst to 64 datagrams. Zero means nothing can be sent now, and an error ends the
  // burst the same way without marking the client closed.
  for (int i = 0; i < 64; ++i) {
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info pi{};
    const auto n = ngtcp2_conn_write_pkt(conn_, &ps.path, &pi, bufer.data(), bufer.size(), ahora());
    if (n <= 0) break;
    salida.emplace_back(bufer.data(), bufer.data() + n);
  }
  // Tells ngtcp2 when the burst left, which it needs to pace the next one.
  ngtcp2_conn_update_pkt_tx_time(conn_, ahora());
  return salida;
}

int ClienteCrudo::leer(std::span<const std::uint8_t> datos) {
  if (!conn_ || cerrado_) return NGTCP2_ERR_CLOSING;
  const ngtcp2_path camino{{&local_.sa, largo_local_}, {&remoto_.sa, largo_remoto_}, nullptr};
  ngtcp2_pkt_info pi{};
  const int rv = ngtcp2_conn_read_pkt(conn_, &camino, &pi, datos.data(), datos.size(), ahora());
  // Only draining, closing and fatal errors end the client; other errors are returned and it stays
  // usable.
  if (rv == NGTCP2_ERR_DRAINING || rv == NGTCP2_ERR_CLOSING || rv <= NGTCP2_ERR_FATAL) cerrado_ = true;
  return rv;
}

int ClienteCrudo::vencer() {
  if (!conn_ || cerrado_) return 0;
  const int rv = ngtcp2_conn_handle_expiry(conn_, ahora());
  if (rv != 0) cerrado_ = true;
  return rv;
}

// Capped at one second: a timer 3 s away gives 1 s and an overdue one gives 0. ngtcp2 reports the
// maximum 64-bit value when no timer is set, and the cap also keeps that from overflowing the
// signed duration.
std::chrono::nanoseconds ClienteCrudo::hasta_el_vencimiento() const {
  if (!conn_) return std::chrono::seconds(1);
  const auto vence = ngtcp2_conn_get_expiry(conn_);
  const auto t = ahora();
  return std::chrono::nanoseconds(vence > t ? std::min<std::uint64_t>(vence - t, 1'000'000'000) : 0);
}

std::string ClienteCrudo::grupo() const {
  const char* nombre = ssl_ && hecho_ ? SSL_get0_group_name(ssl_) : nullptr;
  return nombre ? nombre : "";
}

std::optional<std::uint64_t> ClienteCrudo::codigo_cierre() const {
  if (!conn_ || !cerrado_) return std::nullopt;
  return ngtcp2_conn_get_ccerr(conn_)->error_code;
}

std::optional<RetryLeido> leer_retry(std::span<const std::uint8_t> d) {
  // Cabecera larga de la versión 1 con tipo 3: Retry.
  if (d.size() < 7 || (d[0] & 0x80) == 0 || ((d[0] >> 4) & 0x3) != 3) return std::nullopt;
  if (d[1] != 0 || d[2] != 0 || d[3] != 0 || d[4] != 1) return std::nullopt;
  // With an 8-byte destination id, the source id's length sits at offset 14. If that is 18, the id
  // spans 15 to 32 and the token starts at 33; in a 100-byte datagram it runs to 83, before the
  // 16-byte integrity tag.
  std::size_t i = 5;
  const std::size_t dcil = d[i++];
  i += dcil;
  if (i >= d.size()) return std::nullopt;
  const std::size_t scil = d[i++];
  // Guards both the copy into the fixed id array and the token range, which may be empty but never
  // negative.
  if (i + scil + 16 > d.size() || scil > NGTCP2_MAX_CIDLEN) return std::nullopt;
  RetryLeido r;
  r.scid.datalen = scil;
  std::memcpy(r.scid.data, d.data() + i, scil);
  i += scil;
  r.token.assign(d.begin() + static_cast<std::ptrdiff_t>(i), d.end() - 16);
  return r;
}

// The header is read only if ngtcp2_accept returns 0, that is, for an Initial able to open a
// connection.
bool lleva_token(std::span<const std::uint8_t> d) {
  ngtcp2_pkt_hd hd;
  return ngtcp2_accept(&hd, d.data(), d.size()) == 0 && hd.tokenlen > 0;
}

std::optional<std::vector<std::uint32_t>> leer_negociacion(std::span<const std::uint8_t> d) {
  ngtcp2_version_cid vc;
  if (d.size() < 7 || (d[0] & 0x80) == 0) return std::nullopt;
  // Version 0 is what marks a version negotiation packet.
  if (ngtcp2_pkt_decode_version_cid(&vc, d.data(), d.size(), 0) != 0 || vc.version != 0) return std::nullopt;
  const std::size_t inicio = static_cast<std::size_t>(vc.scid + vc.scidlen - d.data());
  std::vector<std::uint32_t> versiones;
  // Versions are big-endian and follow the source id. With ids of 8 and 16 bytes the list starts
  // at 31, so a 39-byte datagram yields two. A tail shorter than four bytes is ignored.
  for (std::size_t i = inicio; i + 4 <= d.size(); i += 4)
    versiones.push_back(static_cast<std::uint32_t>(d[i]) << 24 | static_cast<std::uint32_t>(d[i + 1]) << 16 |
                        static_cast<std::uint32_t>(d[i + 2]) << 8 | d[i + 3]);
  return versiones;
}

kit::Tarea<std::optional<Datagrama>> recibir_uno(asio::ip::udp::socket& socket, std::chrono::milliseconds plazo) {
  auto r = co_await kit::con_plazo(plazo, [](asio::ip::udp::socket& s) -> kit::Tarea<std::optional<Datagrama>> {
    Datagrama bufer(65536);
    Direccion de;
    asio::error_code ec;
    const auto n = co_await s.async_receive_from(asio::buffer(bufer), de, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::nullopt;
    bufer.resize(n);
    co_return bufer;
  }(socket));
  // An expired deadline and a socket error both come out as nothing.
  if (!r) co_return std::nullopt;
  co_return std::move(*r);
}

kit::Tarea<Conversacion> conversar(asio::ip::udp::socket& socket, ClienteCrudo& cliente, Direccion servidor,
                                   std::chrono::milliseconds plazo) {
  // Hecho el handshake, un rato más: lo último (el Finished del cliente y sus
  // confirmaciones) puede esperar al ritmo de envío de ngtcp2.
  constexpr auto REMATE = std::chrono::milliseconds(50);
  Conversacion c;
  const auto ejecutor = co_await asio::this_coro::executor;
  const auto fin = kit::ahora(ejecutor) + plazo;
  std::optional<kit::Instante> fin_remate;
  const auto mandar = [&] {
    for (auto& d : cliente.escribir()) {
      asio::error_code ec;
      // A send error is treated like a lost packet: the datagram is still recorded and ngtcp2's
      // timers deal with it.
      socket.send_to(asio::buffer(d), servidor, 0, ec);
      c.enviados.push_back(std::move(d));
    }
  };
  while (!cliente.cerrado()) {
    const auto ahora = kit::ahora(ejecutor);
    if (cliente.hecho() && !fin_remate) fin_remate = ahora + REMATE;
    const auto hasta = fin_remate ? std::min(fin, *fin_remate) : fin;
    if (ahora >= hasta) break;
    mandar();
    // The cast drops fractions, so a timer 2.7 ms away becomes 2 + 1 = 3 ms and the wait ends
    // after it is due. The 1 ms floor stops the loop from spinning when less than that remains.
    const auto espera = std::max(std::chrono::milliseconds(1),
                                 std::min(std::chrono::duration_cast<std::chrono::milliseconds>(hasta - ahora),
                                          std::chrono::duration_cast<std::chrono::milliseconds>(
                                              cliente.hasta_el_vencimiento()) +
                                              std::chrono::milliseconds(1)));
    auto d = co_await recibir_uno(socket, espera);
    if (d) {
      // The result can be ignored because a closure shows up in cerrado(), which ends the loop.
      cliente.leer(*d);
      c.recibidos.push_back(std::move(*d));
    } else {
      // Silence may mean a timer is due; whatever it queues, such as a retransmission, leaves with
      // the next mandar.
      cliente.vencer();
    }
  }
  // Flushes what the last datagram read or timer produced; after a closure it sends nothing.
  mandar();
  co_return c;
}

}  // namespace nexo::pruebas
