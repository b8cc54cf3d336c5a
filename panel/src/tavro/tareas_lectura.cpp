/*
 * Runs the panel's read-only queries and turns what comes back into plain values. State and ping
 * build a request and send it with pedir; networks, audit and log run a command through
 * ejecutar_elevado without a phrase and pick one frame from its output. An error from either path
 * is passed on untouched. The picking is kept in plain functions apart from the coroutines, so it
 * can be used on frames that are already at hand.
 */
#include "tavro/tareas_lectura.hpp"

#include <iterator>

#include "proto/orden.hpp"
#include "tavro/ejecutar_elevado.hpp"
#include "tavro/pedir.hpp"

namespace panel::tavro {
namespace {

// La primera trama de esa clase; las de otras clases no cuentan.
template <proto::TipoSalida T>
auto primera(std::vector<proto::SalidaPanel>& tramas) -> decltype(tramas[0].salida.template si<T>()) {
  // The order of arrival decides, and later frames of the same kind are ignored. The pointer aims
  // inside tramas, which must outlive it and is not const so that callers can move the contents
  // out.
  for (auto& t : tramas)
    if (auto* v = t.salida.template si<T>()) return v;
  return nullptr;
}

}  // namespace

// The day goes as a word of its own, right after its option, and isn't checked. Only its presence
// counts: an empty string still adds both words.
std::vector<std::string> palabras_de_registro(const std::optional<std::string>& dia, bool solo_avisos) {
  std::vector<std::string> p = proto::Comando(proto::Comando::Registro).lista_de_palabras();
  if (dia) {
    proto::Opcion(proto::Opcion::Fecha).mostrar_con_guiones(p);
    p.push_back(*dia);
  }
  if (solo_avisos) proto::Opcion(proto::Opcion::Avisos).mostrar_con_guiones(p);
  return p;
}

std::vector<proto::RedEquipo> redes_de(std::vector<proto::SalidaPanel>& tramas) {
  auto* l = primera<proto::TipoSalida::Redes>(tramas);
  // Moves the list out, so a second call on the same frames would not find it again.
  return l ? std::move(l->redes) : std::vector<proto::RedEquipo>{};
}

// Entries 1, 2, 3 come out as 3, 2, 1, moved from the frame one by one. No audit frame and an
// audit frame without entries give the same empty list.
std::vector<proto::EntradaAuditoria> auditoria_de(std::vector<proto::SalidaPanel>& tramas) {
  auto* l = primera<proto::TipoSalida::Auditoria>(tramas);
  if (!l) return {};
  // La trama va en el orden del archivo (lo más viejo primero); la página
  // muestra lo más reciente primero, y solo las primeras entradas.
  std::vector<proto::EntradaAuditoria> r(std::make_move_iterator(l->entradas.rbegin()),
                                         std::make_move_iterator(l->entradas.rend()));
  return r;
}

proto::ListaRegistro registro_de(std::vector<proto::SalidaPanel>& tramas) {
  auto* l = primera<proto::TipoSalida::Registro>(tramas);
  return l ? std::move(*l) : proto::ListaRegistro{};
}

// A string becomes the error of the result and a Pong its value. The order of the checks matters:
// pong has to be there before its own error can be looked at.
ResultadoPanel<proto::Pong> pong_de(proto::RespuestaApi respuesta) {
  // El campo `error` de la respuesta no cuenta: sin `pong` el texto es el
  // propio del panel.
  if (!respuesta.pong) return std::string("El servicio respondió sin el ping.");
  if (respuesta.pong->error) return std::move(*respuesta.pong->error);
  return std::move(*respuesta.pong);
}

kit::Tarea<ResultadoPanel<proto::RespuestaApi>> tarea_estado(ClienteServicio cliente) {
  proto::PeticionApi p;
  p.peticion.poner<proto::TipoPeticion::Estado>(true);
  co_return co_await pedir(std::move(p), PLAZO_ESTADO, std::move(cliente));
}

kit::Tarea<ResultadoPanel<proto::Pong>> tarea_ping(ClienteServicio cliente, std::vector<std::uint8_t> llave) {
  proto::PeticionApi p;
  p.peticion.poner<proto::TipoPeticion::Ping>(std::move(llave));
  auto r = co_await pedir(std::move(p), PLAZO_PING, std::move(cliente));
  if (!r.ok()) co_return std::move(r).error();
  co_return pong_de(std::move(r).valor());
}

kit::Tarea<ResultadoPanel<std::vector<proto::RedEquipo>>> tarea_redes(ClienteServicio cliente) {
  auto r = co_await ejecutar_elevado(std::move(cliente), proto::Comando(proto::Comando::Redes).lista_de_palabras(),
                                     std::nullopt);
  if (!r.ok()) co_return std::move(r).error();
  // r is local to the coroutine, so redes_de may empty its frames.
  co_return redes_de(r.valor());
}

kit::Tarea<ResultadoPanel<std::vector<proto::EntradaAuditoria>>> tarea_auditoria(ClienteServicio cliente) {
  auto r = co_await ejecutar_elevado(std::move(cliente), proto::Comando(proto::Comando::Auditoria).lista_de_palabras(),
                                     std::nullopt);
  if (!r.ok()) co_return std::move(r).error();
  co_return auditoria_de(r.valor());
}

kit::Tarea<ResultadoPanel<proto::ListaRegistro>> tarea_registro(ClienteServicio cliente, std::optional<std::string> dia,
                                                                bool solo_avisos) {
  auto r = co_await ejecutar_elevado(std::move(cliente), palabras_de_registro(dia, solo_avisos), std::nullopt);
  if (!r.ok()) co_return std::move(r).error();
  co_return registro_de(r.valor());
}

}  // namespace panel::tavro
