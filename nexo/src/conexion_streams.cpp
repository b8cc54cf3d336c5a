// Los streams de una conexión desde la API: abrirlos y aceptarlos, pasar
// bytes al transporte, terminar, reiniciar, parar y soltar las asas.

#include <algorithm>
#include <string>

#include "conexion_interna.hpp"
#include "ngtcp2_ayudas.hpp"

namespace nexo::detalle {

// An empty optional is not a failure: the other end's stream limit is used up, so the caller can
// wait until al_ampliar_streams wakes it and try again. Errors are kept for a connection that is
// not in lista and for other ngtcp2 failures.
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
  // A unidirectional stream opened here has no receiving side, so olvidar_stream_si_libre must not
  // wait for a handle that nobody will release.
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

// The pointer is borrowed from streams_: it stops being valid once olvidar_stream_si_libre erases
// the entry.
EstadoStream* ConexionInterna::stream(std::int64_t id) {
  auto it = streams_.find(id);
  return it == streams_.end() ? nullptr : it->second.get();
}

std::vector<std::uint8_t> ConexionInterna::tomar_recibido(EstadoStream& s) { return s.recibido.tomar_todo(reserva_); }

std::size_t ConexionInterna::sacar_recibido(EstadoStream& s, std::span<std::uint8_t> destino) {
  const auto n = s.recibido.sacar(destino, reserva_);
  acreditar_leido(s, n);
  return n;
}

tavro::Resultado<std::size_t> ConexionInterna::escribir_parte(std::int64_t id, std::span<const std::uint8_t> datos) {
  auto* s = stream(id);
  if (!s) return tavro::Error::mensaje("stream desconocido");
  if (s->parado) return tavro::Error::mensaje("el otro paró el stream (código " + std::to_string(*s->parado) + ")");
  if (s->envio_cerrado || s->fin_pedido) return tavro::Error::mensaje("el stream ya está cerrado para escribir");
  if (!abierta()) return error_de_cierre();
  // The comparison keeps the unsigned hueco from wrapping, since escribir_en has no limit and can
  // leave more than ADELANTO_ESCRITOR unsent. With a quarter of the limit pending, up to three
  // quarters more is taken; at the limit or above, nothing, and the caller gets 0.
  const std::uint64_t hueco = s->sin_enviar() < ADELANTO_ESCRITOR ? ADELANTO_ESCRITOR - s->sin_enviar() : 0;
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(hueco, datos.size()));
  if (n > 0) {
    s->trozos.anadir(datos.first(n), reserva_);
    s->escrito += n;
  }
  escritor_.turno().anadir(id);
  programar_escritura();
  return n;
}

tavro::Hecho ConexionInterna::escribir_en(std::int64_t id, std::span<const std::uint8_t> datos) {
  auto* s = stream(id);
  if (!s) return tavro::Error::mensaje("stream desconocido");
  if (s->parado) return tavro::Error::mensaje("el otro paró el stream (código " + std::to_string(*s->parado) + ")");
  if (s->envio_cerrado || s->fin_pedido) return tavro::Error::mensaje("el stream ya está cerrado para escribir");
  if (!abierta()) return error_de_cierre();
  s->trozos.anadir(datos, reserva_);
  s->escrito += datos.size();
  escritor_.turno().anadir(id);
  programar_escritura();
  return {};
}

tavro::Hecho ConexionInterna::terminar(std::int64_t id) {
  auto* s = stream(id);
  if (!s) return tavro::Error::mensaje("stream desconocido");
  if (s->parado) return tavro::Error::mensaje("el otro paró el stream (código " + std::to_string(*s->parado) + ")");
  if (s->envio_cerrado || s->fin_pedido) return tavro::Error::mensaje("el stream ya está terminado");
  if (!abierta()) return error_de_cierre();
  // No bytes move here: escribir_stream attaches the FIN when it has gathered everything up to
  // escrito. The mark also makes later writes fail, so that end stays fixed.
  s->fin_pedido = true;
  escritor_.turno().anadir(id);
  programar_escritura();
  return {};
}

void ConexionInterna::reiniciar(std::int64_t id, std::uint64_t codigo) {
  auto* s = stream(id);
  if (!s || s->envio_cerrado || s->fin_confirmado) return;
  s->envio_cerrado = true;
  escritor_.turno().quitar(id);
  if (abierta()) ngtcp2_conn_shutdown_stream_write(conn_, 0, id, codigo);
  programar_escritura();
  despertar();
}

void ConexionInterna::parar(std::int64_t id, std::uint64_t codigo) {
  auto* s = stream(id);
  if (!s || s->recepcion_cerrada) return;
  s->recepcion_cerrada = true;
  s->recibido.vaciar(reserva_);
  // Once the end has been received there is nothing left to ask the other side to stop, so only
  // the unread bytes are dropped.
  if (abierta() && !s->fin_recibido) ngtcp2_conn_shutdown_stream_read(conn_, 0, id, codigo);
  programar_escritura();
}

void ConexionInterna::soltar_envio(std::int64_t id) {
  auto* s = stream(id);
  if (!s) return;
  // A handle dropped without terminar resets the stream with code 0, so the other end does not
  // take cut data for a whole message. After terminar, the queued bytes and the FIN can still go
  // out.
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
  // All three conditions are needed: ngtcp2 may still be working on a stream whose handles are
  // gone, and a handle may still read from one that ngtcp2 has closed.
  if (s && s->cerrado_en_ngtcp2 && !s->asa_envio && !s->asa_recepcion) streams_.erase(id);
}

}  // namespace nexo::detalle
