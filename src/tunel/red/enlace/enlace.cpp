/*
 * Keeps one connection per peer and moves packets, messages and queries onto it. A packet without
 * a live connection starts a call and waits in a queue; registrar_conexion adopts a new
 * connection, settles duplicates and empties the queues. The launched coroutines never receive the
 * Enlace, only copies of what they need, so its state is changed by these functions alone. Data
 * about peers that is shared through the context is touched under its own mutex.
 */
#include "tunel/red/enlace/enlace.hpp"

#include <algorithm>

#include "kit/plazo.hpp"
#include "registro/capas.hpp"
#include "tavro/id_corto.hpp"
#include "tunel/red/enlace/cierres.hpp"
#include "tunel/red/enlace/llamar.hpp"
#include "tunel/red/enlace/mensajes.hpp"
#include "tunel/red/enlace/tarea_conexion.hpp"

namespace tavro::enlace {

namespace {

constexpr std::string_view DESTINO = "tavro::tunel::enlace";

registro::Campo campo_equipo(const red::IdEquipo& id) { return registro::campo("equipo", id_corto(id)); }

kit::Tarea<void> tarea_llamada(red::Contexto ctx, DestinoLlamada destino,
                               kit::RanuraEmisor<Resultado<red::ConexionEnlace>> salida) {
  // The limit covers the entire call, handshake and greeting included; llamar sets none of its
  // own. The slot receives a result in either case, so the link is not left waiting for an answer.
  auto r = co_await kit::con_plazo(ctx->tiempos.plazo_llamada, llamar(ctx, std::move(destino)));
  if (!r) {
    salida.enviar(Error::mensaje("tiempo agotado", Categoria::plazo_agotado));
    co_return;
  }
  salida.enviar(std::move(*r));
}

// La que pierde sigue entregando lo que llegue un rato y luego se cierra.
kit::Tarea<void> cerrar_duplicada(red::ConexionEnlace c, kit::Duracion plazo) {
  (void)co_await kit::con_plazo(plazo, c.conexion.cerrada());
  cerrar(c.conexion, CIERRE_DUPLICADA);
}

// One stream carries exactly one packet, whose end is the end of the stream. Errors just drop the
// packet.
kit::Tarea<void> tarea_paquete_por_stream(nexo::Conexion c, red::Paquete paquete, kit::Permiso permiso) {
  auto s = co_await c.abrir_uni();
  if (!s) co_return;
  const auto escrito = co_await s->escribir_todo(paquete);
  if (!escrito) co_return;
  (void)s->terminar();
  // El permiso se devuelve al salir.
  (void)permiso;
}

kit::Tarea<void> tarea_consulta_al_conectar(red::Contexto ctx, red::ConexionEnlace conexion, red::Consulta consulta) {
  if (!ctx->ganchos.pedir) {
    consulta.enviar(Error::mensaje("no se pudo conectar"));
    co_return;
  }
  consulta.enviar(co_await ctx->ganchos.pedir(ctx, std::move(conexion)));
}

// ¿Gana la conexión nueva `n` a la viva `v`? Los dos lados ven el mismo par
// con `saliente` al revés y aplican la misma regla, así que se quedan la misma.
bool gana_la_nueva(const red::ConexionEnlace& n, const red::ConexionEnlace& v, const red::IdEquipo& propio,
                   const red::IdEquipo& otro) {
  if (n.epoca != v.epoca) return n.generacion > v.generacion;  // el otro reinició su proceso
  // Same direction means the same side made both calls, so its numbering orders them: 7 beats 5,
  // and a tie keeps the live one.
  if (n.saliente == v.saliente) return n.numero > v.numero;
  const bool soy_menor = std::lexicographical_compare(propio.begin(), propio.end(), otro.begin(), otro.end());
  // With crossed calls, the one made by the smaller id wins. If A < B and A called, A sees it as
  // outgoing (true) and B as incoming, which it negates (true): both keep it.
  return soy_menor ? n.saliente : !n.saliente;
}

std::uint8_t clase_de_camino(const std::optional<red::CaminoConexion>& c) {
  if (!c) return 2;
  return c->relay ? 1 : 0;
}

}  // namespace

void iniciar_llamada(Enlace& e, const red::Contexto& ctx, const DatosEnlace& d, bool forzada) {
  if (e.conexion) {
    // A dead connection is removed only when no call is under way, just before starting another.
    if (e.conexion->viva() || e.llamada) return;
    e.conexion.reset();
  }
  if (e.llamada) return;
  // A forced call skips the wait between attempts, but not the checks for a live connection or a
  // call in progress.
  if (!forzada && kit::ahora(ctx->ejecutor) < e.proximo_intento) return;
  auto [tx, rx] = kit::ranura<Resultado<red::ConexionEnlace>>();
  e.llamada = Llamada{std::move(rx), forzada};
  kit::lanzar(ctx->ejecutor, tarea_llamada(ctx, d.destino, std::move(tx)));
}

void registrar_conexion(Enlace& e, const red::Contexto& ctx, const DatosEnlace& d, red::ConexionEnlace n) {
  const auto max = n.conexion.datagrama_max();
  const auto grupo = grupo_negociado(n.conexion);
  if (max && grupo)
    TAVRO_INFO(DESTINO, "conectado", campo_equipo(d.id), registro::campo("datagrama_max", *max),
               registro::campo("grupo", nombre_del_grupo(grupo)));
  else if (grupo)
    TAVRO_INFO(DESTINO, "conectado", campo_equipo(d.id), registro::campo("grupo", nombre_del_grupo(grupo)));
  else
    TAVRO_INFO(DESTINO, "conectado", campo_equipo(d.id));
  contar_conexiones(ctx, d.id, true);
  // Launched before the duel is decided, because the loser also has to go on delivering what
  // arrives until cerrar_duplicada closes it.
  kit::lanzar(ctx->ejecutor, tarea_conexion(n, ctx, d.direcciones, d.id));
  // Grows by one per registered connection, starting at 1, so the new one exceeds the one it
  // faces. That makes it win when the peer's epoch has changed and the call numbers cannot be
  // compared.
  n.generacion = ++e.generaciones;

  bool gana = true;
  // A dead connection does not compete: the new one takes its place without applying the rule.
  if (e.conexion && !e.conexion->viva()) {
    e.conexion.reset();
  } else if (e.conexion) {
    gana = gana_la_nueva(n, *e.conexion, ctx->equipo, d.id);
    TAVRO_DEPURAR(DESTINO, "conexión duplicada: se cierra", campo_equipo(d.id));
    kit::lanzar(ctx->ejecutor, cerrar_duplicada(gana ? *e.conexion : n, ctx->tiempos.retiro_duplicada));
  }
  if (gana) {
    const auto camino = red::camino_de_conexion(n);
    std::uint64_t visto_antes = 0;
    {
      std::lock_guard cerrojo(ctx->m_vistas);
      auto& v = ctx->vistas[d.id];
      v.conexion = n;
      visto_antes = v.visto;
      v.visto = ctx->almacen->ahora();
      v.clase_camino = clase_de_camino(camino);
    }
    // Zero means that the peer had no sighting noted, so replacing a connection while `visto` is
    // set does not announce it again. The event and the hook run once the mutex is released.
    if (visto_antes == 0) {
      proto::Evento ev;
      ev.tipo = proto::TipoEvento::Conectado;
      ev.equipo.assign(d.id.begin(), d.id.end());
      ev.camino = !camino ? proto::Camino::Ninguno : camino->relay ? proto::Camino::Relay : proto::Camino::Directo;
      ctx->almacen->ofrecer_evento(std::move(ev));
    }
    if (ctx->ganchos.al_adoptar) ctx->ganchos.al_adoptar(ctx, d.id, n);
    e.conexion = std::move(n);
  }
  // This also runs when the new connection lost: what was waiting then leaves through the one that
  // stayed.
  if (!e.conexion_viva()) return;
  // The queues are taken out first because enviar_paquete can lose the connection halfway and put
  // later packets back in e.cola_paquetes, which must not happen while iterating over it.
  auto mensajes = std::move(e.cola_mensajes);
  auto consultas = std::move(e.cola_consultas);
  auto paquetes = std::move(e.cola_paquetes);
  e.cola_mensajes.clear();
  e.cola_consultas.clear();
  e.cola_paquetes.clear();
  for (auto& m : mensajes) enviar_mensaje(ctx, *e.conexion, std::move(m));
  for (auto& c : consultas) kit::lanzar(ctx->ejecutor, tarea_consulta_al_conectar(ctx, *e.conexion, std::move(c)));
  // Packets go last: enviar_paquete may reset e.conexion, which the two loops above dereference.
  for (auto& p : paquetes) enviar_paquete(e, ctx, d, std::move(p));
}

void enviar_paquete(Enlace& e, const red::Contexto& ctx, const DatosEnlace& d, red::Paquete paquete) {
  if (e.conexion_viva()) {
    auto& c = e.conexion->conexion;
    // La cola del datagrama se queda con el búfer del paquete; si no lo
    // acepta, el paquete sigue aquí para el stream.
    auto r = c.enviar_datagrama(std::move(paquete));
    if (r) return;
    if (nexo::es_datagrama_grande(r.error())) {
      const auto ahora = kit::ahora(ctx->ejecutor);
      // Limits the log to one line per aviso_grande interval; the packet is sent the same way with
      // or without the notice.
      if (!e.ultimo_aviso_grande || ahora - *e.ultimo_aviso_grande >= ctx->tiempos.aviso_grande) {
        e.ultimo_aviso_grande = ahora;
        if (const auto max = c.datagrama_max())
          TAVRO_DEPURAR(DESTINO, "paquete mayor que el datagrama: va por stream", campo_equipo(d.id),
                        registro::campo("tam", paquete.size()), registro::campo("max", *max));
        else
          TAVRO_DEPURAR(DESTINO, "paquete mayor que el datagrama: va por stream", campo_equipo(d.id),
                        registro::campo("tam", paquete.size()));
      }
      // With all 64 stream permits in use the packet is dropped without waiting, so large packets
      // cannot hold up the link's task.
      if (auto permiso = e.permisos_stream.intentar_tomar())
        kit::lanzar(ctx->ejecutor, tarea_paquete_por_stream(c, std::move(paquete), std::move(*permiso)));
      return;
    }
    TAVRO_DEPURAR(DESTINO, fmt::format("conexión perdida: {}", r.error().texto()), campo_equipo(d.id));
    // Any error other than size counts as a lost connection. This packet is dropped, and the next
    // one starts a call.
    e.conexion.reset();
    return;
  }
  iniciar_llamada(e, ctx, d, false);
  // If the wait between attempts prevented the call, the packet is dropped rather than queued with
  // no connection on its way.
  if (!e.llamada) return;
  // The oldest gives way: with 128 waiting, the next one pushes out the first.
  if (e.cola_paquetes.size() >= MAX_PAQUETES_EN_ESPERA) e.cola_paquetes.pop_front();
  e.cola_paquetes.push_back(std::move(paquete));
}

void contar_conexiones(const red::Contexto& ctx, const red::IdEquipo& id, bool abierta) {
  std::uint64_t total = 0;
  std::size_t equipos = 0;
  {
    std::lock_guard cerrojo(ctx->m_conexiones_abiertas);
    auto& m = ctx->conexiones_abiertas;
    auto i = m.find(id);
    if (abierta) {
      ++m[id];
    } else if (i != m.end()) {
      if (i->second > 0) --i->second;
      // Entries at zero are erased so that the map's size is the number of equipos with something
      // open. With A at 2 and B at 1 the log says 3 and 2; after closing B's, 2 and 1. Closing an
      // unknown id changes nothing.
      if (i->second == 0) m.erase(i);
    }
    for (const auto& [_, n] : m) total += n;
    equipos = m.size();
  }
  TAVRO_DEPURAR(DESTINO, "conexiones abiertas", registro::campo("conexiones", total),
                registro::campo("equipos", equipos));
}

void marcar_conectado(const red::Contexto& ctx, const red::IdEquipo& id, bool conectado) {
  if (ctx->ganchos.marcar_conectado) ctx->ganchos.marcar_conectado(ctx, id, conectado);
}

}  // namespace tavro::enlace
