/*
 * Gives each control message a nexo stream of its own: open it, write everything, finish the
 * sending half. A request then hands the stream to RespuestaNexo, which reads the answer later,
 * while one-way messages and replies wait a bounded time for confirmation. Failures while opening,
 * writing or finishing reach the caller, except for one-way messages, which run detached.
 */
#include "tunel/control/conexion_nexo.hpp"

#include "kit/plazo.hpp"

namespace tavro::control {

namespace {

class RespuestaNexo final : public Respuesta {
 public:
  // La mitad de envío se guarda: soltarla reiniciaría el stream.
  explicit RespuestaNexo(nexo::StreamBidi stream) : stream_(std::move(stream)) {}
  kit::Tarea<Resultado<proto::Bytes>> leer(std::size_t limite) override {
    auto leido = co_await stream_.recepcion.leer_hasta_el_final(limite);
    co_return leido;
  }

 private:
  nexo::StreamBidi stream_;
};

// Owns both the connection and the bytes, since it may outlive the ConexionNexo that launched it.
// The final wait keeps the stream alive, as dropping its sending half too early would reset it.
kit::Tarea<void> enviar_suelto(nexo::Conexion conexion, proto::Bytes bytes) {
  auto stream = co_await conexion.abrir_bidi();
  if (!stream.ok()) co_return;
  if (!(co_await stream->envio.escribir_todo(bytes)).ok()) co_return;
  if (!stream->envio.terminar().ok()) co_return;
  (void)co_await kit::con_plazo(PLAZO_RESPUESTA, stream->envio.esperar_confirmacion());
}

}  // namespace

kit::Tarea<Resultado<std::unique_ptr<Respuesta>>> ConexionNexo::enviar_peticion(proto::Bytes mensaje) {
  return peticion_por_stream(conexion_, std::move(mensaje));
}

kit::Tarea<Resultado<std::unique_ptr<Respuesta>>> peticion_por_stream(nexo::Conexion conexion,
                                                                      proto::Bytes mensaje) {
  auto stream = co_await conexion.abrir_bidi();
  if (!stream.ok()) co_return std::move(stream).error();
  auto escrito = co_await stream->envio.escribir_todo(mensaje);
  if (!escrito.ok()) co_return std::move(escrito).error();
  // Finishing marks the end of the request; a receiver that reads to the end would otherwise keep
  // waiting.
  if (auto t = stream->envio.terminar(); !t.ok()) co_return std::move(t).error();
  co_return std::unique_ptr<Respuesta>(std::make_unique<RespuestaNexo>(std::move(*stream)));
}

void ConexionNexo::enviar_mensaje(proto::Mensaje mensaje) {
  kit::lanzar(ejecutor_, enviar_suelto(conexion_, mensaje.a_bytes()));
}

bool ConexionNexo::por_relay() const {
  const auto camino = conexion_.camino();
  return camino && camino->relay;
}

kit::Tarea<Hecho> responder(nexo::StreamEnvio& envio, std::span<const std::uint8_t> respuesta,
                            kit::Duracion plazo) {
  auto escrito = co_await envio.escribir_todo(respuesta);
  if (!escrito.ok()) co_return escrito;
  if (auto t = envio.terminar(); !t.ok()) co_return t;
  (void)co_await kit::con_plazo(plazo, envio.esperar_confirmacion());
  // Success means the reply was written and finished, not that the peer confirmed it.
  co_return Hecho{};
}

}  // namespace tavro::control
