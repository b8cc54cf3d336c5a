/*
 * Joins two control planes in memory. A request's bytes go straight to atender_bytes on the remote
 * plane, and its answer waits in a one-shot slot until RespuestaModelo reads it. The two ends
 * refer to each other and to the planes weakly, so the caller has to keep them all alive; once the
 * remote plane is gone, requests fail and one-way messages are dropped.
 */
#include "tunel/control/conexion_modelo.hpp"

#include "tunel/control/mensajes.hpp"
#include "tunel/control/plano.hpp"

namespace tavro::control {

namespace {

class RespuestaModelo final : public Respuesta {
 public:
  explicit RespuestaModelo(kit::RanuraReceptor<Resultado<proto::Bytes>> r) : r_(std::move(r)) {}
  kit::Tarea<Resultado<proto::Bytes>> leer(std::size_t limite) override {
    auto recibido = co_await r_.recibir();
    if (recibido.cancelada()) co_return Error::mensaje("el stream se cerró sin respuesta");
    auto& valor = *recibido;
    if (!valor) co_return Error::mensaje("el stream se cerró sin respuesta");
    // The limit is inclusive: with a limit of 10, 10 bytes pass and 11 fail.
    if (valor->ok() && (*valor)->size() > limite)
      co_return Error::mensaje(fmt_limite(limite));
    co_return std::move(*valor);
  }

 private:
  static std::string fmt_limite(std::size_t limite) {
    return "el stream supera el límite de " + std::to_string(limite) + " bytes";
  }
  kit::RanuraReceptor<Resultado<proto::Bytes>> r_;
};

}  // namespace

kit::Tarea<Resultado<std::unique_ptr<Respuesta>>> ConexionModelo::enviar_peticion(proto::Bytes mensaje) {
  // Counted before the checks, so attempts on a closed connection show up too.
  ++peticiones;
  bytes_enviados += mensaje.size();
  if (cierre) co_return Error::mensaje("la conexión está cerrada");
  auto ranura = kit::ranura<Resultado<proto::Bytes>>();
  std::unique_ptr<Respuesta> respuesta = std::make_unique<RespuestaModelo>(std::move(ranura.second));
  if (muda) {
    // Keeping the sender alive leaves the reader waiting; dropping it would end the read with an
    // error.
    sin_contestar_.push_back(std::move(ranura.first));
    co_return respuesta;
  }
  auto remoto = remoto_.lock();
  if (!remoto) co_return Error::mensaje("la conexión está cerrada");
  std::shared_ptr<ConexionControl> vuelta = vuelta_.lock();
  // The remote finishes handling the request before this returns, so the slot is already filled
  // when leer is called.
  auto atendido = co_await atender_bytes(remoto, propio_, vuelta, std::move(mensaje));
  if (!atendido.ok()) {
    // El otro no contesta: suelta el stream y quien lee ve el reinicio.
    ranura.first.enviar(Error::mensaje("el otro lado reinició el stream"));
  } else {
    proto::Bytes bytes = atendido->value_or(proto::Bytes{});
    if (alterar) bytes = alterar(std::move(bytes));
    bytes_recibidos += bytes.size();
    ranura.first.enviar(std::move(bytes));
  }
  co_return respuesta;
}

void ConexionModelo::enviar_mensaje(proto::Mensaje mensaje) {
  enviados.push_back(mensaje);
  if (cierre) return;
  auto remoto = remoto_.lock();
  if (!remoto) return;
  std::shared_ptr<ConexionControl> vuelta = vuelta_.lock();
  // The lambda captures nothing on purpose: parameters are stored in the coroutine frame, whereas
  // captures would die with the temporary lambda.
  kit::lanzar(ejecutor_, [](std::shared_ptr<PlanoControl> p, Id de, Conexion c, proto::Bytes b) -> kit::Tarea<void> {
    (void)co_await atender_bytes(std::move(p), de, std::move(c), std::move(b));
  }(remoto, propio_, vuelta, mensaje.a_bytes()));
}

void ConexionModelo::cerrar(std::uint64_t codigo, std::string_view motivo) {
  // The first close wins, and its code and reason are copied to the other end.
  if (cierre) return;
  cierre.emplace(codigo, std::string(motivo));
  if (auto v = vuelta_.lock()) v->cierre = cierre;
}

std::pair<std::shared_ptr<ConexionModelo>, std::shared_ptr<ConexionModelo>> unir_en_memoria(
    const Plano& a, const Id& id_a, const Plano& b, const Id& id_b) {
  auto ab = std::make_shared<ConexionModelo>(a->entorno().ejecutor(), id_a);
  auto ba = std::make_shared<ConexionModelo>(b->entorno().ejecutor(), id_b);
  ab->unir(b, ba);
  ba->unir(a, ab);
  return {ab, ba};
}

}  // namespace tavro::control
