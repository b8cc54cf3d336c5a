/*
 * Carries control messages over a peer connection, one bidirectional stream for each. Sending runs
 * in a detached task that writes, finishes the stream and waits a bounded time for confirmation.
 * Receiving reads the stream to its end, decodes it and picks a handler by variant index from the
 * context's hooks; that handler also gets the stream's send half, so it can reply.
 */
#include "tunel/red/enlace/mensajes.hpp"

#include "kit/plazo.hpp"
#include "registro/capas.hpp"
#include "tavro/id_corto.hpp"

namespace tavro::enlace {

namespace {

constexpr std::string_view DESTINO = "tavro::tunel::enlace";

kit::Tarea<void> tarea_enviar_mensaje(nexo::Conexion conexion, proto::Mensaje mensaje, kit::Duracion plazo) {
  auto s = co_await conexion.abrir_bidi();
  if (!s) co_return;
  const auto bytes = mensaje.a_bytes();
  const auto escrito = co_await s->envio.escribir_todo(bytes);
  if (!escrito) co_return;
  if (!s->envio.terminar()) co_return;
  (void)co_await kit::con_plazo(plazo, s->envio.esperar_confirmacion());
}

kit::Tarea<Hecho> atender(red::Contexto ctx, red::IdEquipo equipo, red::ConexionEnlace conexion,
                          nexo::StreamBidi stream) {
  // Two results are nested: the outer is empty when the deadline passes, the inner carries a read
  // failure, so both are tested before the bytes are used.
  auto leido = co_await kit::con_plazo(ctx->tiempos.plazo_mensaje, stream.recepcion.leer_hasta_el_final(MAX_MENSAJE));
  if (!leido) co_return Error::mensaje("mensaje lento");
  if (!*leido) co_return std::move(*leido).error();
  auto m = proto::Mensaje::decodificar(**leido);
  if (!m) co_return std::move(m).error().a_error();
  if (!m->mensaje.puesto()) co_return Error::mensaje("mensaje vacío");
  const auto indice = static_cast<std::size_t>(m->mensaje.tipo());
  const auto& manejador = indice < ctx->ganchos.mensajes.size() ? ctx->ganchos.mensajes[indice] : nullptr;
  if (!manejador) co_return Hecho{};  // una variante que nadie atiende se ignora
  red::MensajeRecibido r{equipo, std::move(conexion), std::move(*m), std::move(stream.envio)};
  co_return co_await manejador(ctx, r);
}

}  // namespace

void enviar_mensaje(const red::Contexto& ctx, const red::ConexionEnlace& conexion, proto::Mensaje mensaje) {
  // The task holds its own connection handle and message, because it goes on running after this
  // call has returned.
  kit::lanzar(ctx->ejecutor, tarea_enviar_mensaje(conexion.conexion, std::move(mensaje), ctx->tiempos.plazo_mensaje));
}

// Only a reference and a span are kept across the waits, so the caller must keep the stream and
// the bytes alive until this completes.
kit::Tarea<Hecho> responder(nexo::StreamEnvio& envio, std::span<const std::uint8_t> respuesta,
                            kit::Duracion plazo) {
  TAVRO_CO_COMPROBAR(co_await envio.escribir_todo(respuesta));
  TAVRO_CO_COMPROBAR(envio.terminar());
  (void)co_await kit::con_plazo(plazo, envio.esperar_confirmacion());
  co_return Hecho{};
}

kit::Tarea<void> leer_mensaje(red::Contexto ctx, red::IdEquipo equipo, red::ConexionEnlace conexion,
                              nexo::StreamBidi stream) {
  auto r = co_await atender(ctx, equipo, std::move(conexion), std::move(stream));
  if (!r)
    TAVRO_DEPURAR(DESTINO, fmt::format("mensaje inválido: {}", r.error().texto()),
                  registro::campo("equipo", id_corto(equipo)));
}

}  // namespace tavro::enlace
