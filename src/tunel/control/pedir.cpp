/*
 * Sends a control message as a request, reads the reply under a deadline, and builds on that the
 * echo that measures a peer.
 */
#include "tunel/control/pedir.hpp"

#include "kit/plazo.hpp"

namespace tavro::control {

kit::Tarea<Resultado<proto::Bytes>> intercambiar(Conexion conexion, proto::Mensaje mensaje, kit::Duracion plazo) {
  auto enviada = co_await conexion->enviar_peticion(mensaje.a_bytes());
  if (!enviada.ok()) co_return std::move(enviada).error();
  std::unique_ptr<Respuesta> respuesta = std::move(enviada).valor();
  auto leida = co_await kit::con_plazo(plazo, respuesta->leer(MAX_MENSAJE));
  if (!leida) co_return Error::mensaje("tiempo agotado", Categoria::plazo_agotado);
  // An empty `leida` means the deadline passed; a failed read arrives inside it as a `Resultado`
  // and goes to the caller unchanged.
  co_return std::move(*leida);
}

kit::Tarea<Resultado<Eco>> pedir(Conexion conexion, std::uint64_t ping, kit::Duracion plazo) {
  const auto ejecutor = co_await asio::this_coro::executor;
  // Taken before sending, so `tiempo` includes the send, which the deadline does not cover.
  const auto inicio = kit::ahora(ejecutor);
  proto::Mensaje m;
  m.mensaje.poner<proto::TipoMensaje::PideInfo>(ping);
  auto bytes = co_await intercambiar(conexion, std::move(m), plazo);
  if (!bytes.ok()) co_return std::move(bytes).error();
  auto respuesta = decodificar_respuesta<proto::Mensaje>(*bytes);
  if (!respuesta.ok()) co_return std::move(respuesta).error();
  const auto* eco = respuesta->mensaje.si<proto::TipoMensaje::Eco>();
  if (eco == nullptr || eco->ping != ping) co_return Error::mensaje("respuesta equivocada");
  const auto fin = kit::ahora(ejecutor);
  Eco r;
  r.info = eco->info;
  // If the clock has not advanced the time is 0, never negative.
  r.tiempo = fin > inicio ? std::chrono::duration_cast<std::chrono::nanoseconds>(fin - inicio) : std::chrono::nanoseconds{0};
  r.relay = conexion->por_relay();
  co_return r;
}

}  // namespace tavro::control
