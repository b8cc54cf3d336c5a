/*
 * Signs, checks and spreads the control node's heartbeat, and notices when it stops coming.
 * vigilar ticks for as long as it is not cancelled: on the control node a tick signs a heartbeat
 * and feeds it to recibir_latido, the same path taken by those from peers; on other members it
 * measures the wait. Both paths share plano->latido under m_latido, and they publish, raise events
 * and send after releasing it, working from a copy.
 */
#include "tunel/control/latido.hpp"

#include <algorithm>

#include "identidad/declaracion.hpp"
#include "kit/intervalo.hpp"
#include "merkle/arbol.hpp"
#include "registro/capas.hpp"
#include "tunel/control/eventos.hpp"
#include "tunel/control/plano.hpp"
#include "tunel/control/reconciliar.hpp"

namespace tavro::control {

namespace {

constexpr const char* DESTINO = "tavro::tunel::latido";

proto::Evento evento_de_tipo(proto::TipoEvento tipo) {
  proto::Evento e;
  e.tipo = tipo;
  return e;
}

}  // namespace

void EstadoLatido::reiniciar(const std::optional<Id>& nuevo_control, kit::Instante ahora) {
  // With fecha back at 0, the new node's dates are not measured against the old node's, and desde
  // gives it a full wait before its absence is reported.
  ultimo.reset();
  fecha = 0;
  desde = ahora;
  control = nuevo_control;
  avisado = false;
}

std::optional<proto::Latido> comprobar_latido(const proto::Firmado& declaracion, const std::optional<Id>& control,
                                              const Id& id_red, std::uint64_t ultima, std::uint64_t ahora) {
  if (declaracion.tipo != identidad::numero(identidad::TipoDeclaracion::latido)) return std::nullopt;
  if (!identidad::verificar_declaracion(declaracion).ok()) return std::nullopt;
  if (!control) return std::nullopt;
  // Comparing both ranges by their ends also rejects a firmante of another length.
  if (!std::equal(declaracion.firmante.begin(), declaracion.firmante.end(), control->begin(), control->end()))
    return std::nullopt;
  auto latido = proto::Latido::decodificar(declaracion.cuerpo);
  if (!latido.ok()) return std::nullopt;
  if (latido->id_red.size() != 32) return std::nullopt;
  // Strictly newer: a heartbeat that comes back by another route fails here, which stops it from
  // being forwarded round and round.
  if (latido->fecha <= ultima) return std::nullopt;
  if (!std::equal(latido->id_red.begin(), latido->id_red.end(), id_red.begin(), id_red.end())) return std::nullopt;
  // Sumas que no desbordan: `ahora + 300` y `fecha + 900` con números de 64 bits.
  if (latido->fecha > ahora && latido->fecha - ahora > LATIDO_FUTURO) return std::nullopt;
  // With ahora = 10000, a fecha of 9100 still passes and 9099 does not; ahead, the last one
  // admitted is 10300.
  if (latido->fecha < ahora && ahora - latido->fecha > LATIDO_PASADO) return std::nullopt;
  return std::move(latido).valor();
}

void recibir_latido(const Plano& plano, const proto::Firmado& declaracion, const std::optional<OrigenLatido>& origen) {
  auto& entorno = plano->entorno();
  const auto control = entorno.ajustes_de_control().control;
  std::optional<proto::Latido> latido;
  bool volvio = false;
  bool reiniciado = false;
  EstadoLatido copia;
  {
    std::lock_guard cerrojo(plano->m_latido);
    auto& estado = plano->latido;
    // A change of control node restarts the wait even if this heartbeat is then refused, which is
    // why reiniciado alone is enough to publish.
    if (estado.control != control) {
      estado.reiniciar(control, entorno.monotono());
      reiniciado = true;
    }
    // Checked and stored under the same lock, so two copies arriving at once cannot both pass
    // against the same estado.fecha.
    latido = comprobar_latido(declaracion, control, entorno.id_red(), estado.fecha, entorno.segundos_unix());
    if (latido) {
      // Read before avisado is cleared below; it tells a return after a warning from an ordinary
      // heartbeat.
      volvio = estado.avisado;
      estado.ultimo = declaracion;
      estado.fecha = latido->fecha;
      estado.desde = entorno.monotono();
      estado.avisado = false;
    }
    if (latido || reiniciado) copia = estado;
  }
  if (latido || reiniciado) entorno.publicar_latido(copia.fecha, copia.avisado, copia.ultimo);
  if (!latido) return;
  if (volvio) {
    TAVRO_INFO(DESTINO, "vuelven a llegar latidos del nodo de control");
    entorno.ofrecer_evento(evento_de_tipo(proto::TipoEvento::VuelveLatido));
  }
  // Se reenvía a todos menos a quien lo trajo, sin esperar a nadie.
  for (auto& [par, conexion] : entorno.conexiones_vivas()) {
    if (origen && par == origen->equipo) continue;
    proto::Mensaje m;
    m.mensaje.poner<proto::TipoMensaje::Firmado>(declaracion);
    conexion->enviar_mensaje(std::move(m));
  }
  // A heartbeat signed here has no origin and so nobody to reconcile with. A differing root means
  // that the control node's declarations and ours are not the same.
  if (origen && origen->conexion) {
    const auto raiz = entorno.hojas_merkle()->raiz();
    if (!std::equal(latido->raiz.begin(), latido->raiz.end(), raiz.begin(), raiz.end()))
      lanzar_reconciliacion(plano, origen->equipo, origen->conexion);
  }
}

void tic_de_latido(const Plano& plano, kit::Instante& proximo) {
  auto& entorno = plano->entorno();
  const auto control = entorno.ajustes_de_control().control;
  if (!control) return;
  const auto ahora = entorno.monotono();
  if (*control == entorno.equipo()) {
    if (ahora < proximo) return;
    // Counted from now rather than from the previous proximo, so a late tick does not bring a
    // burst of heartbeats.
    proximo = ahora + plano->tiempos.cada_latido;
    proto::Latido latido;
    const auto id_red = entorno.id_red();
    latido.id_red.assign(id_red.begin(), id_red.end());
    latido.fecha = entorno.segundos_unix();
    const auto raiz = entorno.hojas_merkle()->raiz();
    latido.raiz.assign(raiz.begin(), raiz.end());
    const auto firmado = entorno.firmar(identidad::numero(identidad::TipoDeclaracion::latido), latido.a_bytes());
    recibir_latido(plano, firmado, std::nullopt);
    return;
  }
  bool avisar = false;
  bool reiniciado = false;
  EstadoLatido copia;
  {
    std::lock_guard cerrojo(plano->m_latido);
    auto& estado = plano->latido;
    // Already warned about this node: silence until recibir_latido accepts a heartbeat or the
    // control node changes.
    if (estado.control == control && estado.avisado) return;
    if (estado.control != control) {
      estado.reiniciar(control, ahora);
      reiniciado = true;
    }
    // ahora was read before taking the lock, so a heartbeat accepted in between may have left
    // desde later than it; then no wait has elapsed.
    if (ahora >= estado.desde && ahora - estado.desde >= plano->tiempos.sin_latido) {
      estado.avisado = true;
      avisar = true;
    }
    copia = estado;
  }
  if (reiniciado || avisar) entorno.publicar_latido(copia.fecha, copia.avisado, copia.ultimo);
  if (!avisar) return;
  TAVRO_AVISO(DESTINO,
              "no llega un latido nuevo del nodo de control: este equipo puede estar aislado (y no recibir "
              "revocaciones) o el control está caído",
              registro::campo("minutos", 10));
  entorno.ofrecer_evento(evento_de_tipo(proto::TipoEvento::SinLatido));
}

kit::Tarea<void> vigilar(Plano plano) {
  // Starting at the present moment makes the first tick sign at once on the control node;
  // tic_de_latido moves it forward from there.
  auto proximo = plano->entorno().monotono();
  kit::Intervalo intervalo(co_await asio::this_coro::executor, plano->tiempos.tic_latido, true);
  for (;;) {
    if ((co_await intervalo.siguiente()).cancelada()) co_return;
    tic_de_latido(plano, proximo);
  }
}

}  // namespace tavro::control
