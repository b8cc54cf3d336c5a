/*
 * Builds the callback table through which ngtcp2 drives a connection. The cryptographic entries go
 * straight to ngtcp2's crypto helpers, while the rest go through small adapters that recover the
 * connection from the user pointer and forward the event to its `al_...` method. Their int result
 * returns to ngtcp2 unchanged, so a nonzero value from a method makes the ngtcp2 call in progress
 * fail.
 */
#include "llamadas_ngtcp2.hpp"

#include <ngtcp2/ngtcp2_crypto.h>

#include "conexion_interna.hpp"
#include "ngtcp2_ayudas.hpp"

namespace nexo::detalle {

namespace {

// The cast is unchecked: the user pointer registered with the ngtcp2 connection must be a
// `ConexionInterna*` exactly, and must outlive any call into ngtcp2.
ConexionInterna* yo(void* u) { return static_cast<ConexionInterna*>(u); }

void cb_azar(std::uint8_t* destino, std::size_t largo, const ngtcp2_rand_ctx*) { azar(destino, largo); }

int cb_handshake(ngtcp2_conn*, void* u) { return yo(u)->al_handshake(); }
int cb_datos(ngtcp2_conn*, std::uint32_t flags, std::int64_t id, std::uint64_t, const std::uint8_t* d, std::size_t n,
             void* u, void*) {
  return yo(u)->al_datos(flags, id, d, n);
}
// The confirmed range starts at `desde` and spans `n` bytes: 1000 and 500 cover bytes 1000 to
// 1499.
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
// The method returns nothing, so success is reported here. The new limit is dropped; the event
// only signals that more streams may be opened.
int cb_ampliar_streams(ngtcp2_conn*, std::uint64_t, void* u) {
  yo(u)->al_ampliar_streams();
  return 0;
}
// `cid` and `token` are outputs that the method must fill before returning 0; `largo` is the
// length wanted for the id, not for the token.
int cb_nuevo_cid(ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token, std::size_t largo, void* u) {
  return yo(u)->al_nuevo_cid(cid, token, largo);
}
int cb_quitar_cid(ngtcp2_conn*, const ngtcp2_cid* cid, void* u) { return yo(u)->al_quitar_cid(cid); }
int cb_validar_camino(ngtcp2_conn*, std::uint32_t, const ngtcp2_path*, const ngtcp2_path*,
                      ngtcp2_path_validation_result resultado, void* u) {
  return yo(u)->al_validar_camino(resultado);
}

}  // namespace

ngtcp2_callbacks llamadas_ngtcp2(bool cliente) {
  // Zeroing leaves every callback not assigned below null, which ngtcp2 takes as absent for the
  // optional ones.
  ngtcp2_callbacks c{};
  // The roles start differently: a client produces the first Initial and may be answered with a
  // Retry, while a server derives its initial keys from the Initial it receives.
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
  c.rand = cb_azar;
  c.get_new_connection_id = cb_nuevo_cid;
  c.remove_connection_id = cb_quitar_cid;
  c.path_validation = cb_validar_camino;
  c.handshake_completed = cb_handshake;
  c.recv_stream_data = cb_datos;
  c.acked_stream_data_offset = cb_confirmar;
  c.stream_open = cb_abrir;
  c.stream_close = cb_cerrar;
  c.stream_reset = cb_reiniciar;
  c.recv_stop_sending = cb_parar;
  c.recv_datagram = cb_datagrama;
  c.extend_max_stream_data = cb_ampliar_stream;
  // Both stream kinds share one adapter, so the connection isn't told which limit grew.
  c.extend_max_local_streams_bidi = cb_ampliar_streams;
  c.extend_max_local_streams_uni = cb_ampliar_streams;
  c.path_validation = cb_validar_camino;
  return c;
}

}  // namespace nexo::detalle
