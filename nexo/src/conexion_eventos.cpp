// Lo que ngtcp2 cuenta de una conexión: el final del handshake, los datos y
// las confirmaciones de cada stream, sus cierres, los datagramas y los ids de
// conexión nuevos y retirados.

#include <algorithm>

#include "conexion_interna.hpp"
#include "ngtcp2_ayudas.hpp"
#include "nucleo.hpp"
#include "tls.hpp"

namespace nexo::detalle {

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
  if (ViasRelay::es_via(remoto_)) {
    n->conexion_por_relay_lista(*this);
  } else {
    n->recordar_direccion(*id_remoto_, remoto_);
  }
  despertar();
  return 0;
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
  s->recibido.anadir({datos, largo}, reserva_);
  s->sin_acreditar += largo;
  if (flags & NGTCP2_STREAM_DATA_FLAG_FIN) s->fin_recibido = true;
  acreditar(*s);
  // El lector de todo el stream solo despierta para el final o para el exceso;
  // el de trozos, cuando duerme: recoge de una vez lo que llegó mientras tanto.
  bool despierta = s->fin_recibido;
  if (s->limite) {
    despierta = despierta || s->recibido.size() > *s->limite;
  } else if (s->lector_trozos) {
    despierta = despierta || s->lector_espera;
  } else {
    despierta = true;
  }
  if (despierta) {
    s->lector_espera = false;
    despertar();
  }
  return 0;
}

void ConexionInterna::acreditar(EstadoStream& s) {
  if (!s.limite || s.sin_acreditar == 0 || s.recibido.size() > *s.limite || !abierta()) return;
  ngtcp2_conn_extend_max_stream_offset(conn_, s.id, s.sin_acreditar);
  ngtcp2_conn_extend_max_offset(conn_, s.sin_acreditar);
  s.sin_acreditar = 0;
  programar_escritura();
}

void ConexionInterna::acreditar_leido(EstadoStream& s, std::size_t n) {
  // Solo lo no acreditado aún: un crédito doble dejaría al otro mandar más de
  // lo que se va a leer.
  const auto credito = std::min<std::uint64_t>(s.sin_acreditar, n);
  s.sin_acreditar -= credito;
  if (credito == 0 || !abierta()) return;
  ngtcp2_conn_extend_max_stream_offset(conn_, s.id, credito);
  ngtcp2_conn_extend_max_offset(conn_, credito);
  programar_escritura();
}

int ConexionInterna::al_confirmar(std::int64_t id, std::uint64_t desde, std::uint64_t largo) {
  auto* s = stream(id);
  if (!s) return 0;
  s->confirmado = std::max(s->confirmado, desde + largo);
  s->trozos.soltar_hasta(s->confirmado, reserva_);
  if (s->fin_enviado && !s->fin_confirmado && desde + largo == s->escrito) {
    s->fin_confirmado = true;
    despertar();
  }
  return 0;
}

int ConexionInterna::al_cerrar_stream(std::uint32_t, std::int64_t id, std::uint64_t) {
  if (auto* s = stream(id)) {
    s->cerrado_en_ngtcp2 = true;
    s->trozos.vaciar(reserva_);
    escritor_.turno().quitar(id);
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
    escritor_.turno().quitar(id);
  }
  despertar();
  return 0;
}

int ConexionInterna::al_datagrama(const std::uint8_t* datos, std::size_t largo) {
  datagramas_.llegado({datos, largo});
  datagrama_por_entregar_ = true;
  esperas_datagramas_.avisar_todas();
  return 0;
}

int ConexionInterna::al_ampliar_stream(std::int64_t id) {
  if (auto* s = stream(id); s && s->tiene_pendiente()) {
    escritor_.turno().anadir(id);
    programar_escritura();
  }
  return 0;
}

int ConexionInterna::al_nuevo_cid(ngtcp2_cid* cid, std::uint8_t* token, std::size_t largo) {
  azar(cid->data, largo);
  cid->datalen = largo;
  azar(token, NGTCP2_STATELESS_RESET_TOKENLEN);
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

}  // namespace nexo::detalle
