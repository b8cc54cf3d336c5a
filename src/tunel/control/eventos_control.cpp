/*
 * Carries events to the control node with resending until they are confirmed. On the sending side
 * an event enters the queue and a copy of the whole queue goes out, either through the link or
 * over a newly adopted connection. The control node filters that copy through the peer's account,
 * passes the new events to its monitor and answers with the next number it expects, which trims
 * the sender's queue. m_cola guards the queue and m_cuentas the accounts.
 */
#include "tunel/control/eventos_control.hpp"

#include "tunel/control/plano.hpp"

namespace tavro::control {

void encolar_para_control(PlanoControl& plano, const proto::Evento& evento) {
  const auto control = plano.nodo_de_control();
  if (!control) return;
  {
    // Released before enlazar_nodo_de_control, which takes m_cola again to copy the queue.
    std::lock_guard cerrojo(plano.m_cola);
    plano.cola.encolar(evento);
  }
  enlazar_nodo_de_control(plano, *control);
}

namespace {

std::optional<proto::Mensaje> mensaje_de_la_cola(PlanoControl& plano) {
  std::optional<proto::Eventos> eventos;
  {
    std::lock_guard cerrojo(plano.m_cola);
    eventos = plano.cola.copiar(plano.entorno().epoca());
  }
  if (!eventos) return std::nullopt;
  proto::Mensaje m;
  m.mensaje.poner<proto::TipoMensaje::Eventos>(std::move(*eventos));
  return m;
}

}  // namespace

void enlazar_nodo_de_control(PlanoControl& plano, const Id& control) {
  // The result can be ignored because sending removes nothing: the events stay queued until a
  // Recibidos covers them.
  if (auto m = mensaje_de_la_cola(plano)) (void)plano.entorno().enviar_por_enlace(control, std::move(*m));
}

void enviar_eventos_por(PlanoControl& plano, ConexionControl& conexion) {
  if (auto m = mensaje_de_la_cola(plano)) conexion.enviar_mensaje(std::move(*m));
}

kit::Tarea<Hecho> recibir_eventos(Plano plano, Id par, Conexion conexion, proto::Eventos mensaje) {
  auto& entorno = plano->entorno();
  const auto control = entorno.ajustes_de_control().control;
  if (!control || *control != entorno.equipo()) co_return Hecho{};
  const std::uint64_t minuto = entorno.segundos_unix() / 60;
  // Checked before cuentas[par], which would otherwise create an account for a peer without a
  // view.
  if (!entorno.tiene_vista(par)) co_return Hecho{};
  std::optional<VentanaEventos> ventana;
  {
    // The account is read and advanced under one lock, released before the first co_await. Another
    // message from this peer arriving during those waits therefore finds these events already
    // counted.
    std::lock_guard cerrojo(plano->m_cuentas);
    auto& cuenta = plano->cuentas[par];
    if (cuenta.minuto != minuto) {
      cuenta.minuto = minuto;
      cuenta.en_el_minuto = 0;
    }
    // With 25 events taken this minute the quota is 5: of 8 new ones, 5 pass and the other 3 stay
    // in the sender's queue for a later resend.
    const std::uint64_t cupo = cuenta.en_el_minuto < EVENTOS_POR_MINUTO ? EVENTOS_POR_MINUTO - cuenta.en_el_minuto : 0;
    ventana = ventana_de_eventos(cuenta, mensaje, cupo);
    if (!ventana) co_return Error::mensaje("eventos con números fuera de rango");
    cuenta.en_el_minuto += ventana->eventos.size();
    cuenta.presente = true;
    cuenta.epoca = ventana->epoca;
    cuenta.siguiente = ventana->siguiente;
  }
  const proto::Bytes origen(par.begin(), par.end());
  // The gap is reported before the events that follow it.
  if (ventana->perdidos > 0) {
    proto::Aviso aviso;
    auto& e = aviso.aviso.poner<proto::TipoAviso::Evento>();
    e.tipo = proto::TipoEvento::Perdidos;
    e.origen = origen;
    e.perdidos = ventana->perdidos;
    (void)co_await entorno.avisar(std::move(aviso));
  }
  for (auto& evento : ventana->eventos) {
    proto::Aviso aviso;
    auto& e = aviso.aviso.poner<proto::TipoAviso::Evento>(std::move(evento));
    e.detalle = primeros_caracteres(e.detalle, MAX_DETALLE_REENVIADO);
    // The origin is set from the peer of the connection, replacing whatever the event carried.
    e.origen = origen;
    (void)co_await entorno.avisar(std::move(aviso));
  }
  // Sent even when no event was taken, so a sender that missed an earlier confirmation can still
  // trim its queue.
  proto::Mensaje recibidos;
  auto& r = recibidos.mensaje.poner<proto::TipoMensaje::Recibidos>();
  r.epoca = ventana->epoca;
  r.siguiente = ventana->siguiente;
  conexion->enviar_mensaje(std::move(recibidos));
  co_return Hecho{};
}

void recibir_recibidos(PlanoControl& plano, const Id& par, const proto::Recibidos& recibidos) {
  // Numbers belong to one run of the process; a confirmation from another epoch would drop events
  // it never covered.
  if (recibidos.epoca != plano.entorno().epoca()) return;
  const auto control = plano.nodo_de_control();
  if (!control || *control != par) return;
  std::lock_guard cerrojo(plano.m_cola);
  plano.cola.descartar_recibidos(recibidos.siguiente);
}

}  // namespace tavro::control
