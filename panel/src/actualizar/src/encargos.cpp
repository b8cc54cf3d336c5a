/*
 * Turns the panel's requests into toolkit tasks: a_tarea visits the parts of a request with
 * Conversion. One-shot work goes through emisora, which starts a coroutine on the task runtime and
 * emits one message with its result. Interactive runs go through flujo, which starts a runner and
 * a reader joined by an event channel and emits a message per event. Focus, clipboard and resize
 * requests become toolkit tasks directly and never touch the runtime.
 */
#include "panel/encargos.hpp"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/post.hpp>

#include "panel/tareas.hpp"
#include "tavro/flujo_elevado.hpp"
#include "tavro/tareas_lectura.hpp"

namespace panel {
namespace {

using M = MensajePanel;

// Moves either the value or the error across, so r is spent afterwards.
template <class T>
Respuesta<T> respuesta(ResultadoPanel<T> r) {
  if (r.ok()) return Respuesta<T>::bien(std::move(r).valor());
  return Respuesta<T>::mal(std::move(r).error());
}

// Corre la tarea y emite su mensaje.
template <class T, class F>
kit::Tarea<void> y_emitir(kit::Tarea<T> tarea, telar::Emisor em, F mensaje) {
  // Waits for the whole result first; nothing is emitted before the task ends.
  T r = co_await std::move(tarea);
  em.emitir(telar::Mensaje(MensajePanel(mensaje(std::move(r)))));
}

template <class T, class F>
telar::Tarea emisora(MotorTareas& motor, kit::Tarea<T> tarea, F mensaje) {
  // La tarea perezosa de Asio se guarda para el momento de lanzarla; la
  // función de la emisora tiene que poder copiarse.
  auto guardada = std::make_shared<std::optional<kit::Tarea<T>>>(std::move(tarea));
  // Copies of this function share one stored task through the shared_ptr, so whichever copy runs
  // first takes it. It is mutable because mensaje is moved out on launch.
  return telar::Tarea::emisora([ex = motor.ejecutor(), guardada, mensaje](telar::Emisor em) mutable {
    // A second run finds the optional empty and returns without emitting.
    if (!*guardada) return;
    kit::lanzar(ex, y_emitir(std::move(**guardada), std::move(em), std::move(mensaje)));
    // Moving from an optional's content leaves it engaged, so the reset is what marks the task as
    // used.
    guardada->reset();
  });
}

// Los sucesos de una ejecución interactiva, uno a uno, hasta su fin.
kit::Tarea<void> leer_sucesos(tavro::ReceptorEventos sucesos, telar::Emisor em, std::shared_ptr<EnlaceFlujo> enlace,
                              bool invitacion) {
  for (;;) {
    auto r = co_await sucesos.recibir_async();
    // Three ways to stop without a message: the receive was cancelled, no event came back, or the
    // link was cancelled while an event was on its way.
    if (r.cancelada() || !*r || enlace->cancelado()) co_return;
    tavro::EventoElevado ev = std::move(**r);
    // Read before ev is moved into the message below; afterwards the variant could not be relied
    // on.
    const bool fin = std::holds_alternative<tavro::EventoElevado::Fin>(ev.valor);
    MensajePanel m = invitacion ? MensajePanel(M::EventoInvitacion{std::move(ev)})
                                : MensajePanel(M::EventoUnion{std::move(ev)});
    // The link travels with the event so that the receiver can tell which run it belongs to, for
    // example a first invitation replaced by a second.
    em.emitir(telar::Mensaje(EventoDeFlujo{enlace, std::move(m)}));
    // Fin is itself emitted before the loop ends.
    if (fin) co_return;
  }
}

// El flujo y su lector, cancelables juntos: soltar el asa del estado manda la
// cancelación a los dos en el hilo del runtime.
telar::Tarea flujo(MotorTareas& motor, ClienteServicio cliente, Palabras palabras, std::optional<TextoSecreto> frase,
                   std::shared_ptr<EnlaceFlujo> enlace, tavro::ReceptorRespuestas respuestas, bool invitacion) {
  // Shared for the same reason as in emisora: copies of the function must agree on who has taken
  // the receiver.
  auto datos = std::make_shared<std::optional<tavro::ReceptorRespuestas>>(std::move(respuestas));
  return telar::Tarea::emisora([ex = motor.ejecutor(), cliente = std::move(cliente), palabras = std::move(palabras),
                                frase = std::move(frase), enlace, datos, invitacion](telar::Emisor em) {
    if (!*datos) return;
    auto [tx, rx] = tavro::canal_de_eventos();
    // Both completion handlers and the cancel callback hold this array, so the signals outlive
    // their coroutines. Each coroutine has its own signal because a slot holds a single handler.
    auto senales = std::make_shared<std::array<asio::cancellation_signal, 2>>();
    std::optional<std::string> linea;
    if (frase) linea = frase->texto();
    asio::co_spawn(ex, tavro::flujo_elevado(cliente, palabras, std::move(linea), std::move(tx), std::move(**datos)),
                   asio::bind_cancellation_slot((*senales)[0].slot(), [senales](std::exception_ptr) {}));
    // The runner writes to tx and this reader drains rx, so the two must run side by side.
    asio::co_spawn(ex, leer_sucesos(std::move(rx), std::move(em), enlace, invitacion),
                   asio::bind_cancellation_slot((*senales)[1].slot(), [senales](std::exception_ptr) {}));
    datos->reset();
    // Cancelling may happen on another thread, and a cancellation signal is not thread safe, so
    // the emit is posted to the runtime's executor. Terminal is the type that co_spawn coroutines
    // react to by default.
    enlace->al_cancelar([ex, senales] {
      asio::post(ex, [senales] {
        for (auto& s : *senales) s.emit(asio::cancellation_type::terminal);
      });
    });
  });
}

// Lives only for one visit and holds references, so each runtime task gets its own clone of the
// client instead of c.
struct Conversion {
  const ClienteServicio& c;
  MotorTareas& motor;

  telar::Tarea operator()(Encargo::Estado) {
    return emisora(motor, tavro::tarea_estado(c.clone()),
                   [](ResultadoPanel<proto::RespuestaApi> r) { return M::Estado{respuesta(std::move(r))}; });
  }
  telar::Tarea operator()(Encargo::Ping e) {
    // The key is copied into the message function as well, so the reply names its ping even when
    // several are pending.
    return emisora(motor, tavro::tarea_ping(c.clone(), e.llave), [llave = e.llave](ResultadoPanel<proto::Pong> r) {
      return M::Ping{llave, respuesta(std::move(r))};
    });
  }
  telar::Tarea operator()(Encargo::Redes) {
    return emisora(motor, tavro::tarea_redes(c.clone()),
                   [](ResultadoPanel<std::vector<proto::RedEquipo>> r) { return M::Redes{respuesta(std::move(r))}; });
  }
  telar::Tarea operator()(Encargo::Auditoria) {
    return emisora(motor, tavro::tarea_auditoria(c.clone()), [](ResultadoPanel<std::vector<proto::EntradaAuditoria>> r) {
      return M::Auditoria{respuesta(std::move(r))};
    });
  }
  telar::Tarea operator()(Encargo::Registro e) {
    return emisora(motor, tavro::tarea_registro(c.clone(), std::move(e.dia), e.solo_avisos),
                   [](ResultadoPanel<proto::ListaRegistro> r) { return M::Registro{respuesta(std::move(r))}; });
  }
  telar::Tarea operator()(Encargo::Orden e) {
    // This task already yields a Respuesta, so it needs no respuesta() call. Orden, EditarEquipo
    // and Etiquetar all end in OrdenTerminada.
    return emisora(motor, tarea_orden(c.clone(), std::move(e.palabras), std::move(e.frase), std::move(e.texto_exito)),
                   [](Respuesta<std::string> r) { return M::OrdenTerminada{std::move(r)}; });
  }
  telar::Tarea operator()(Encargo::Respaldo e) {
    return emisora(motor, tarea_respaldo(c.clone(), std::move(e.frase)),
                   [](Respuesta<PalabrasSecretas> r) { return M::Respaldo{std::move(r)}; });
  }
  telar::Tarea operator()(Encargo::EditarEquipo e) {
    return emisora(motor,
                   tarea_editar_equipo(c.clone(), std::move(e.nombre), std::move(e.cambios), std::move(e.frase),
                                       std::move(e.texto_exito)),
                   [](Respuesta<std::string> r) { return M::OrdenTerminada{std::move(r)}; });
  }
  telar::Tarea operator()(Encargo::Etiquetar e) {
    return emisora(motor,
                   tarea_etiquetar(c.clone(), std::move(e.pares), std::move(e.frase), std::move(e.texto_exito)),
                   [](Respuesta<std::string> r) { return M::OrdenTerminada{std::move(r)}; });
  }
  telar::Tarea operator()(Encargo::Invitacion e) {
    // The final true makes the reader wrap events as EventoInvitacion; Union passes false and gets
    // EventoUnion, with no passphrase.
    return flujo(motor, c.clone(), std::move(e.palabras), std::move(e.frase), std::move(e.enlace),
                 std::move(e.respuestas), true);
  }
  telar::Tarea operator()(Encargo::Union e) {
    return flujo(motor, c.clone(), std::move(e.palabras), std::nullopt, std::move(e.enlace), std::move(e.respuestas),
                 false);
  }
  telar::Tarea operator()(Encargo::Enfocar e) { return telar::Tarea::enfocar(std::move(e.id)); }
  telar::Tarea operator()(Encargo::Portapapeles e) { return telar::Tarea::escribir_portapapeles(std::move(e.texto)); }
  telar::Tarea operator()(Encargo::Redimensionar e) { return telar::Tarea::redimensionar({e.ancho, e.alto}); }
};

}  // namespace

telar::Tarea a_tarea(Encargo encargo, const ClienteServicio& cliente, MotorTareas& motor) {
  // A single part is returned as it is, without a batch around it.
  if (encargo.partes.size() == 1) return std::visit(Conversion{cliente, motor}, std::move(encargo.partes.front()));
  std::vector<telar::Tarea> tareas;
  // Each part becomes a separate task, so three reads give three emitters, not one serial job. An
  // empty request gives an empty batch.
  for (auto& p : encargo.partes) tareas.push_back(std::visit(Conversion{cliente, motor}, std::move(p)));
  return telar::Tarea::lote(std::move(tareas));
}

}  // namespace panel
